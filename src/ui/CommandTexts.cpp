/*
 * Reads numbers typed into dialogs and builds the setpoint command and the load label. ReadDecimal
 * and ReadInteger give nullopt rather than a default. SetpointCommand hands on the typed text
 * itself, with only its commas changed.
 */
#include "ui/CommandTexts.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>


std::optional<double> ReadDecimal(const QString& text) {
    QString t = text.trimmed();
    // A typed comma is a decimal comma: the pattern below lets one separator through, so "1,000.5"
    // is refused rather than read as a thousand.
    t.replace(u',', u'.');
    // Allows one optional sign, digits with at most one point (or a point followed by digits),
    // then an optional exponent. "1,000.5" has become "1.000.5" by now and fails here.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    const std::string ascii = t.toStdString();
    const double v = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> ReadInteger(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

std::string SetpointCommand(int side, const QString& enteredText) {
    QString value = enteredText;
    value.replace(u',', u'.');
    // Any side other than 0 is sent as side 1.
    return kelvara::board::SetpointCommand(side == 0 ? 0 : 1, value.toStdString());
}

QString CommandText(std::string_view command) {
    return QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size()));
}

// Integer division truncates, so 128 gives 12800 / 255 = 50, "50 %", and 255 gives "100 %".
QString LoadPercentText(int position) { return QString::number(position * 100 / 255) + QStringLiteral(" %"); }
