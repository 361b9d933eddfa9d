#include "ui/BoardPresence.h"

namespace kelvara::ui {

QString SearchingText(const std::string& boardText) {
    const QString text = QString::fromStdString(boardText);
    static const QString kEllipsis = QStringLiteral("\u2026");
    // A description is what the operator reads on the board's cable: shown without its quotes.
    if (text.size() >= 3 && text.startsWith(u'\'') && text.endsWith(u'\'') && text.count(u'\'') == 2)
        return QStringLiteral("Searching for ") + text.mid(1, text.size() - 2) + kEllipsis;
    if (text.isEmpty()) return QStringLiteral("Searching for the board") + kEllipsis;
    return QStringLiteral("Searching for the board ") + text + kEllipsis;
}

}  // namespace kelvara::ui
