/*
 * Paints the desk surface, a vertical gradient with faint lines every third row, once per size
 * through a background cache.
 */
#include "ui/widgets/DeskTop.h"

#include <QPaintEvent>
#include <QPainter>

#include "ui/widgets/LedPalette.h"

DeskTop::DeskTop(QWidget* parent) : QWidget(parent) {
    // The cached gradient covers the whole widget, so Qt need not erase behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void DeskTop::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    background_.Paint(*this, painter, event->region(), [this](QPainter& p) {
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, led::PanelLight());
        g.setColorAt(0.35, QColor(0x22, 0x28, 0x2e));
        g.setColorAt(1, led::PanelDark());
        p.fillRect(rect(), g);
        // Faint horizontal brushing, every third line.
        p.setPen(QColor(255, 255, 255, 6));
        for (int y = 0; y < height(); y += 3) p.drawLine(0, y, width(), y);
    });
}
