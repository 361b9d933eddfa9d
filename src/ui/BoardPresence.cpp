#include "ui/BoardPresence.h"

namespace kelvara::ui {

QString SearchingText(const std::string& boardText) {
    QString text = QString::fromStdString(boardText);
    if (text == QLatin1String("''")) text.clear();   // a device made without a description
    static const QString kEllipsis = QStringLiteral("\u2026");
    // A description is what the operator reads on the board's cable: shown without its quotes.
    if (text.size() >= 3 && text.startsWith(u'\'') && text.endsWith(u'\'') && text.count(u'\'') == 2)
        return QStringLiteral("Searching for ") + text.mid(1, text.size() - 2) + kEllipsis;
    if (text.isEmpty()) return QStringLiteral("Searching for the board") + kEllipsis;
    return QStringLiteral("Searching for the board ") + text + kEllipsis;
}

}  // namespace kelvara::ui
