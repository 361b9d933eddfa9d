/*
 * Draws a recessed rounded panel, cached per size, and lets the caller show or hide the block's
 * direct child widgets together while the panel itself stays drawn.
 */
#include "ui/widgets/DisplayBlock.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/widgets/LedPalette.h"

DisplayBlock::DisplayBlock(QWidget* parent) : QWidget(parent) {}

void DisplayBlock::setContentsVisible(bool visible) {
    // Only direct children are toggled; widgets nested inside them follow their parent's
    // visibility.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->setVisible(visible);
}

void DisplayBlock::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    background_.Paint(*this, painter, event->region(), [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0x0b, 0x0d, 0x10));
        g.setColorAt(1, QColor(0x12, 0x15, 0x19));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r, 5, 5);
        // Recessed: dark upper-left edge, light lower-right edge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(led::BevelDark(), 1.5));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -1, -1), 5, 5);
        // The light edge is two straight lines that stop 5 px short of each end, where the 5 px
        // corner radius curves away.
        p.setPen(QPen(QColor(0x55, 0x60, 0x6a, 160), 1));
        p.drawLine(r.bottomLeft() + QPointF(5, 0), r.bottomRight() - QPointF(5, 0));
        p.drawLine(r.topRight() + QPointF(0, 5), r.bottomRight() - QPointF(0, 5));
    });
}
