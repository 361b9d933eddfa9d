/*
 * Finds the system default locale name from the shell-style configuration files and turns it into
 * TFormatSettings. The name is read from /etc/default/locale or /etc/locale.conf, falling back to
 * en_US, and then passed to BuildFormatSettings. The separators are reduced to single printable
 * ASCII bytes so byte-oriented writers can use them.
 */
#include "ui/LocaleFormat.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// One separator character for the byte-text writers; a separator outside ASCII (or a multi-character
// one) cannot be written as a single byte, so the US-English one stands in for it.
char AsciiSeparator(const QString& text, char fallback) {
    // Printable ASCII only, excluding space, so a no-break space used as a group separator falls
    // back.
    if (text.size() == 1 && text.at(0).unicode() > 0x20 && text.at(0).unicode() < 0x7F) {
        return static_cast<char>(text.at(0).unicode());
    }
    return fallback;
}

QString Unquote(QString value) {
    value = value.trimmed();
    // Strips one pair of matching quotes: "'de_DE'" becomes de_DE, while "'de_DE\"" stays as it
    // is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

QString ReadFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives empty contents, so the caller moves on to the next file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    // Reads at most 64 KiB.
    return QString::fromUtf8(file.read(64 * 1024));
}

}  // namespace

QString DefaultLocaleNameFromConfig(const QString& fileContents) {
    QString lang;
    const QStringList lines = fileContents.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(u'#')) continue;
        if (line.startsWith(QLatin1String("export "))) line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without '=' and lines where '=' comes first (empty key).
        if (eq <= 0) continue;
        if (line.left(eq).trimmed() == QLatin1String("LANG")) lang = Unquote(line.mid(eq + 1));  // the last one wins, as in a shell
    }
    static const QRegularExpression cut(QStringLiteral("[.@].*$"));
    // Cuts from the first '.' or '@' onward: de_DE.UTF-8@euro becomes de_DE.
    lang.remove(cut);
    if (lang == QLatin1String("C") || lang == QLatin1String("POSIX")) return {};
    return lang;
}

QString SystemDefaultLocaleName() {
    for (const char* path : {"/etc/default/locale", "/etc/locale.conf"}) {
        const QString name = DefaultLocaleNameFromConfig(ReadFile(QString::fromLatin1(path)));
        if (!name.isEmpty()) return name;
    }
    return QStringLiteral("en_US");
}

TFormatSettings BuildFormatSettings(const QString& localeName) {
    QLocale locale(localeName.isEmpty() ? QStringLiteral("en_US") : localeName);
    // QLocale falls back to the C locale for a name it does not recognise; this turns that case
    // into US English.
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);

    TFormatSettings f;
    f.LocaleName = locale.name();
    f.Locale = locale;
    f.DecimalSeparator = AsciiSeparator(locale.decimalPoint(), '.');
    // The thousands fallback is chosen so it never equals the decimal separator.
    f.ThousandSeparator = AsciiSeparator(locale.groupSeparator(), f.DecimalSeparator == ',' ? '.' : ',');
    // The short date and time formats name their separators between the fields.
    static const QRegularExpression sep(QStringLiteral("[^dMyhHmsaAp ']"));
    // Takes the first character that is not a field letter, a space or a quote: "dd.MM.yy" gives
    // '.', and "M/d/yy" gives '/'.
    const QRegularExpressionMatch dateSep = sep.match(locale.dateFormat(QLocale::ShortFormat));
    f.DateSeparator = dateSep.hasMatch() ? AsciiSeparator(dateSep.captured(), '/') : '/';
    const QRegularExpressionMatch timeSep = sep.match(locale.timeFormat(QLocale::ShortFormat));
    f.TimeSeparator = timeSep.hasMatch() ? AsciiSeparator(timeSep.captured(), ':') : ':';
    // With a decimal comma, a comma cannot also separate list items, so ';' is used.
    f.ListSeparator = f.DecimalSeparator == ',' ? ';' : ',';
    f.CurrencyString = locale.currencySymbol();
    for (int m = 1; m <= 12; ++m) {
        f.LongMonthNames << locale.monthName(m, QLocale::LongFormat);
        f.ShortMonthNames << locale.monthName(m, QLocale::ShortFormat);
    }
    // Qt numbers days from 1 = Monday, so the lists run Monday to Sunday.
    for (int d = 1; d <= 7; ++d) {
        f.LongDayNames << locale.dayName(d, QLocale::LongFormat);
        f.ShortDayNames << locale.dayName(d, QLocale::ShortFormat);
    }
    return f;
}
