#pragma once
// The number and date format settings of the system's default locale (not the user's own): the
// setpoint dialogs and the telemetry log use them, so a file written on a German system reads
// "21,50" whatever the operator's own settings are. Built once when the main window is made.
#include <QLocale>
#include <QString>
#include <QStringList>

struct TFormatSettings {
    QString LocaleName;            // e.g. "de_DE"
    QLocale Locale;                // the locale the settings came from
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    QString CurrencyString;
    QStringList LongMonthNames;    // January .. December
    QStringList ShortMonthNames;
    QStringList LongDayNames;      // Monday .. Sunday
    QStringList ShortDayNames;
};

// The locale name a system configuration file (/etc/default/locale or /etc/locale.conf, shell
// "KEY=value" lines) gives as its default: LANG, without encoding or modifier ("de_DE.UTF-8@euro"
// gives "de_DE"). Empty when the file names none, or only "C"/"POSIX".
QString DefaultLocaleNameFromConfig(const QString& fileContents);

// The system's default locale name: /etc/default/locale, then /etc/locale.conf, else "en_US"
// (US English, what a system that reports no default language gets).
QString SystemDefaultLocaleName();

// Settings for a locale name; an empty or unknown name gives US English.
TFormatSettings BuildFormatSettings(const QString& localeName);
