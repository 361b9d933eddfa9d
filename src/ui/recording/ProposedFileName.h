#pragma once
// The name a file dialog proposes for a new log or diagram: the local time as dd-mm-yyyy hh-nn
// followed by the extension, e.g. "14-12-2026 09-05.ztxt".
#include <QDateTime>
#include <QString>

namespace kelvara::recording {

QString ProposedFileName(const QDateTime& now, const QString& extension);

}  // namespace kelvara::recording
