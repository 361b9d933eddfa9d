/*
 * Renders the background into a pixmap only when the widget's pixel size or pixel ratio differs
 * from the cached one, and otherwise just copies exposed rectangles.
 */
#include "ui/widgets/BackgroundCache.h"

#include <QPainter>
#include <QWidget>

void BackgroundCache::Paint(const QWidget& widget, QPainter& painter, const QRegion& exposed,
                            const std::function<void(QPainter&)>& render) {
    const qreal dpr = widget.devicePixelRatioF();
    const QSize pixels = widget.size() * dpr;
    if (pixmap_.isNull() || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != dpr) {
        pixmap_ = QPixmap(pixels);
        pixmap_.setDevicePixelRatio(dpr);
        pixmap_.fill(Qt::transparent);
        QPainter p(&pixmap_);
        render(p);
    }
    // Source rectangles are scaled by dpr because the pixmap is addressed in device pixels: at dpr
    // 2, an exposed 10 x 10 rect reads 20 x 20 pixels.
    for (const QRect& r : exposed) {
        painter.drawPixmap(QRectF(r), pixmap_, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }
}
