/*
 * Scales a page's named controls up with the page. The constructor records each control's design
 * geometry and font size once. The event filter calls Apply on each resize, and Apply rescales
 * from those recorded values, so scale errors never add up. Controls created after the constructor
 * are not recorded and are left as they are.
 */
#include "ui/PageScaling.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/widgets/LedLabel.h"

namespace kelvara::ui {

double PageScale(QSizeF page, QSizeF design) {
    // A degenerate design size leaves the page unscaled instead of dividing by zero.
    if (design.width() <= 0 || design.height() <= 0) return 1.0;
    // The smaller ratio keeps the aspect, and the floor of 1 means pages only grow: a 1600×900
    // page on an 800×600 design gives min(2, 1.5) = 1.5.
    return std::max(1.0, std::min(page.width() / design.width(), page.height() / design.height()));
}

// Edges are rounded and the size is taken from them, so neighbouring controls keep touching. With
// x=10, w=15 at 1.5: left 15, right lround(37.5) = 38, width 23.
QRect ScaledRect(const QRect& design, double scale) {
    const int left = static_cast<int>(std::lround(design.x() * scale));
    const int top = static_cast<int>(std::lround(design.y() * scale));
    const int right = static_cast<int>(std::lround((design.x() + design.width()) * scale));
    const int bottom = static_cast<int>(std::lround((design.y() + design.height()) * scale));
    return QRect(left, top, right - left, bottom - top);
}

PageScaler::PageScaler(QWidget* page, std::function<QSizeF()> designSize, int heightMargin)
    : QObject(page), page_(page), designSize_(std::move(designSize)), heightMargin_(heightMargin) {
    // Named controls only: the parts Qt makes inside a spin box or a check box are laid out by
    // their owner.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        items_.push_back({w, w->geometry(), w->font().pointSizeF()});
    }
    page->installEventFilter(this);
}

QRect PageScaler::DesignGeometry(const QWidget* widget) const {
    for (const Item& item : items_)
        if (item.widget == widget) return item.geometry;
    // A widget that was not recorded gives its current geometry, and null gives an empty rect.
    return widget ? widget->geometry() : QRect();
}

void PageScaler::Apply() {
    // heightMargin_ is taken off the page height before the ratio, keeping that strip out of the
    // scaling.
    const double scale = PageScale(QSizeF(page_->width(), page_->height() - heightMargin_), designSize_());
    // An unchanged scale skips the work, so resizes that keep the ratio cost nothing.
    if (scale == scale_) return;
    scale_ = scale;
    for (const Item& item : items_) {
        if (!item.widget) continue;
        item.widget->setGeometry(ScaledRect(item.geometry, scale));
        // pointSizeF is -1 for a font set in pixels; such fonts keep their size.
        if (item.points <= 0) continue;
        if (auto* label = qobject_cast<LedLabel*>(item.widget.data())) {
            label->setPointSize(item.points * scale);
        } else {
            QFont f = item.widget->font();
            f.setPointSizeF(item.points * scale);
            item.widget->setFont(f);
        }
    }
}

bool PageScaler::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::Resize) Apply();
    // Returning false lets the resize still reach the page.
    return false;
}

}  // namespace kelvara::ui
