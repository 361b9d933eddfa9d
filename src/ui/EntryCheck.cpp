#include "ui/EntryCheck.h"

// For " abc " in "Points" with 1..200 and 50 kept: 'Points: "abc" refused, a whole number from 1
// to 200 is needed; 50 kept'.
QString EntryRefusedText(const QString& field, const QString& typed, int min, int max, int kept) {
    const QString what = typed.trimmed().isEmpty() ? QStringLiteral("an empty entry")
                                                   : QStringLiteral("\"%1\"").arg(typed.trimmed());
    return QStringLiteral("%1: %2 refused, a whole number from %3 to %4 is needed; %5 kept")
        .arg(field, what)
        .arg(min)
        .arg(max)
        .arg(kept);
}
