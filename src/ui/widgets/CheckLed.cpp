/*
 * Paints a checkable button as a recessed lamp: lit with a halo when checked, dark when unchecked,
 * darker still when disabled, with a dotted outline while it has focus.
 */
#include "ui/widgets/CheckLed.h"

#include <QPainter>

#include "ui/widgets/LedPalette.h"

CheckLed::CheckLed(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CheckLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room so the housing's pen and the 2 px halo around the lamp (3 px inside
    // the housing) both stay within the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5);
    // Recessed housing.
    p.setPen(QPen(led::BevelLight(), 1));
    p.setBrush(led::BevelDark());
    p.drawRoundedRect(r, 2, 2);
    const QRectF lamp = r.adjusted(3, 3, -3, -3);
    QColor on = led::Lit();
    // Being disabled only darkens the lit colour; the unlit gradient is the same either way.
    if (!isEnabled()) on = on.darker(250);
    QLinearGradient g(lamp.topLeft(), lamp.bottomLeft());
    if (isChecked()) {
        g.setColorAt(0, on.lighter(150));
        g.setColorAt(1, on.darker(115));
        QColor halo = on;
        halo.setAlpha(60);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawRoundedRect(lamp.adjusted(-2, -2, 2, 2), 2, 2);
    } else {
        g.setColorAt(0, QColor(0x1c, 0x2a, 0x20));
        g.setColorAt(1, QColor(0x0c, 0x14, 0x0e));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(lamp, 1.5, 1.5);
    if (hasFocus()) {
        p.setPen(QPen(led::LabelText(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
}
