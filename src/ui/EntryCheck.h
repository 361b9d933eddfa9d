#pragma once
// What the operator is told when a typed whole number is refused (a sweep of "300" points, "abc"
// seconds): the field, the text, the range and the value that stays. Pure, for a table of cases.
#include <QString>

QString EntryRefusedText(const QString& field, const QString& typed, int min, int max, int kept);
