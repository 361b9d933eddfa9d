/*
 * Paints a round lamp as a centred circle as wide as the widget's shorter side. It has a diagonal
 * dark-to-light bezel and a lens inset by 14% of the diameter. The lens gradient and the glass
 * highlight's opacity switch with the on state. setOn repaints only when the state actually
 * changes.
 */
#include "ui/widgets/UserLed.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "ui/widgets/LedPalette.h"

UserLed::UserLed(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {}

void UserLed::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void UserLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The diameter is 2 px less than the shorter side, so the antialiased edge stays inside the
    // widget. At the 18 x 18 size hint the lamp is 16 px across and the lens about 11.5 px.
    const double d = std::min(width(), height()) - 2.0;
    const QRectF r((width() - d) / 2, (height() - d) / 2, d, d);
    // A dark bezel ring, then the lens.
    QLinearGradient bezel(r.topLeft(), r.bottomRight());
    bezel.setColorAt(0, led::BevelDark());
    bezel.setColorAt(1, led::BevelLight());
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(r);
    const QRectF lens = r.adjusted(d * 0.14, d * 0.14, -d * 0.14, -d * 0.14);
    // The gradient's centre is offset up and to the left, so the lit spot sits off-centre like a
    // lamp lit from above.
    QRadialGradient g(lens.center() - QPointF(lens.width() * 0.18, lens.height() * 0.18), lens.width() * 0.7);
    if (on_) {
        g.setColorAt(0, color_.lighter(190));
        g.setColorAt(0.45, color_);
        g.setColorAt(1, color_.darker(160));
    } else {
        g.setColorAt(0, color_.darker(380));
        g.setColorAt(1, color_.darker(700));
    }
    p.setBrush(g);
    p.drawEllipse(lens);
    // The highlight of the glass.
    QColor shine(255, 255, 255, on_ ? 150 : 60);
    p.setBrush(shine);
    p.drawEllipse(QRectF(lens.left() + lens.width() * 0.22, lens.top() + lens.height() * 0.14, lens.width() * 0.3,
                         lens.height() * 0.22));
}
