/*
 * Joins the given time, formatted as "dd-MM-yyyy hh-mm", with the extension.
 */
#include "ui/recording/ProposedFileName.h"

namespace kelvara::recording {

QString ProposedFileName(const QDateTime& now, const QString& extension) {
    return now.toString(QStringLiteral("dd-MM-yyyy hh-mm")) + extension;
}

}  // namespace kelvara::recording
