/*
 * Hands its drawing to a BackgroundCache as a callback and passes mouse events through to the
 * controls beneath.
 */
#include "ui/widgets/VrBorder.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/widgets/LedPalette.h"

VrBorder::VrBorder(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VrBorder::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    background_.Paint(*this, painter, event->region(), [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // The outer rectangle leaves a spare pixel on the right and bottom for the lighter copy
        // drawn one pixel down and to the right. The two lines together make the bevel.
        const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -1.5, -1.5);
        p.setBrush(QColor(255, 255, 255, 8));
        p.setPen(QPen(led::BevelDark(), 1));
        p.drawRoundedRect(outer, 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x4a, 0x54, 0x5e), 1));
        p.drawRoundedRect(outer.translated(1, 1), 4, 4);
    });
}
