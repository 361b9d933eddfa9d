/*
 * Paints a push button as a raised face with its shadow a fixed 3 px down and to the right. The
 * shadow is always drawn at the resting position. When the button is pressed or checked, only the
 * face moves, sinking onto the shadow. The face gradient follows the disabled, pressed and hovered
 * states, and the face also gets a light top edge, centred text and a dotted focus ring.
 */
#include "ui/widgets/ShadowButton.h"

#include <QPainter>

#include "ui/widgets/LedPalette.h"

namespace {
constexpr double kShadow = 3.0;
}

ShadowButton::ShadowButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

QSize ShadowButton::sizeHint() const {
    // This is the text's size plus fixed margins, which cover the face's padding and the room the
    // shadow takes.
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(22, 12);
}

void ShadowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool down = isDown() || isChecked();
    // The resting face leaves kShadow px free on the right and bottom for the shadow, and the 0.5
    // offsets put the 1 px outline on pixel centres.
    const QRectF face0 = QRectF(rect()).adjusted(0.5, 0.5, -kShadow - 0.5, -kShadow - 0.5);
    // Pressed, the face moves 2 px, one short of the shadow's offset, so a 1 px sliver of shadow
    // still shows below and to the right.
    const QRectF face = down ? face0.translated(kShadow - 1, kShadow - 1) : face0;

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(face0.translated(kShadow, kShadow), 3, 3);

    QLinearGradient g(face.topLeft(), face.bottomLeft());
    if (!isEnabled()) {
        g.setColorAt(0, QColor(0x3a, 0x40, 0x46));
        g.setColorAt(1, QColor(0x2c, 0x31, 0x36));
    } else if (down) {
        g.setColorAt(0, QColor(0x3b, 0x46, 0x50));
        g.setColorAt(1, QColor(0x4f, 0x5c, 0x68));
    } else {
        // Hover lightens only the top of an enabled, raised face.
        g.setColorAt(0, underMouse() ? QColor(0x7a, 0x88, 0x96) : QColor(0x6b, 0x78, 0x85));
        g.setColorAt(0.5, QColor(0x4c, 0x57, 0x62));
        g.setColorAt(1, QColor(0x3a, 0x43, 0x4c));
    }
    p.setPen(QPen(led::BevelDark(), 1));
    p.setBrush(g);
    p.drawRoundedRect(face, 3, 3);
    // A light edge along the top, as on a machined key.
    p.setPen(QPen(QColor(255, 255, 255, isEnabled() ? 60 : 20), 1));
    p.drawLine(face.topLeft() + QPointF(3, 1), face.topRight() + QPointF(-3, 1));

    p.setPen(isEnabled() ? QColor(0xf0, 0xf4, 0xf6) : QColor(0x80, 0x86, 0x8c));
    p.drawText(face, Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(led::LabelText(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    }
}
