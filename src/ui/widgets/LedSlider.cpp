/*
 * Adds LED-style drawing and operator-only change reporting to QSlider, whose range and value it
 * keeps using. A mouse press, drag or release converts the pointer's x through the same track
 * rectangle that painting uses, so the knob lands under the pointer, and the release emits
 * changed. Keyboard steps go through QSlider's own key handling and then restart a single-shot
 * quiet timer. When that timer times out, changed is emitted only if the value differs from the
 * one before the burst of keys. A press stops the timer so that the release reports instead.
 */
#include "ui/widgets/LedSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/widgets/LedPalette.h"

namespace {
// The bar's fill is rounded to whole segments of this count.
constexpr int kSegments = 32;
constexpr double kKnobWidth = 10.0;
}  // namespace

LedSlider::LedSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, 255);
    setSingleStep(1);
    setPageStep(16);
    setFocusPolicy(Qt::StrongFocus);
    keyQuiet_.setSingleShot(true);
    keyQuiet_.setInterval(kKeyQuietMs);
    // Held or repeated keys step the load many times a second; the board gets the last position.
    connect(&keyQuiet_, &QTimer::timeout, this, [this] {
        if (value() != valueBeforeKeys_) emit changed();
    });
}

QRectF LedSlider::Track() const {
    // The track is inset by half the knob width plus a pixel on each side, so the knob at either
    // end stays inside the widget; it is 10 px tall and centred vertically.
    return QRectF(kKnobWidth / 2 + 1, height() / 2.0 - 5, width() - kKnobWidth - 2, 10);
}

int LedSlider::ValueAt(double x) const {
    const QRectF t = Track();
    // Clamped, so a drag past either end pins the value to the minimum or maximum. Example: on a
    // 180 px widget the track starts at x = 6 and is 168 px wide; x = 90 gives f = 0.5 and
    // lround(127.5) = 128.
    const double f = std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(f * (maximum() - minimum())));
}

void LedSlider::mousePressEvent(QMouseEvent* event) {
    // QSlider's press handler is never called here, so a click on the track jumps straight to the
    // pointer instead of paging.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    pressed_ = true;
    keyQuiet_.stop();   // the release sends whatever the keys left
    valueAtPress_ = value();
    setSliderDown(true);
    setValue(ValueAt(event->position().x()));
    event->accept();
}

void LedSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    setValue(ValueAt(event->position().x()));
}

void LedSlider::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press seen by this widget sends nothing.
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    setSliderDown(false);
    emit changed();
}

void LedSlider::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    QSlider::keyPressEvent(event);
    // A key that leaves the value as it was, such as Home at the minimum, leaves the timer alone.
    if (value() == before) return;
    // Only the first step of a burst records the starting value. Later steps restart the running
    // timer, so changed comes kKeyQuietMs after the last step, and stepping up then back down
    // sends nothing.
    if (!keyQuiet_.isActive()) valueBeforeKeys_ = before;
    keyQuiet_.start();
}

void LedSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = Track();
    p.setPen(QPen(led::BevelLight(), 1));
    p.setBrush(led::MatrixBackground());
    p.drawRoundedRect(t.adjusted(-1.5, -1.5, 1.5, 1.5), 2, 2);

    // This guards against a zero-width range, which would divide by zero.
    const double fraction = maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0.0;
    const double gap = 1.5;
    const double segment = (t.width() - gap * (kSegments - 1)) / kSegments;
    QColor lit = isEnabled() ? led::Lit() : led::Lit().darker(260);
    QColor off = lit;
    off.setAlpha(28);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kSegments; ++i) {
        const double x = t.left() + i * (segment + gap);
        // Segment i lights when its centre (i + 0.5) / 32 is at most half a segment past the
        // fraction. Nothing lights at the minimum. Example: value 128 gives a fraction of about
        // 0.502, so segments 0 to 16 light.
        const bool on = value() > minimum() && (i + 0.5) / kSegments <= fraction + 0.5 / kSegments;
        p.setBrush(on ? lit : off);
        p.drawRect(QRectF(x, t.top() + 2, segment, t.height() - 4));
    }
    // The knob: a small brushed-metal block.
    const double cx = t.left() + fraction * t.width();
    // The knob is centred at the fraction that ValueAt inverts.
    const QRectF knob(cx - kKnobWidth / 2, 1.5, kKnobWidth, height() - 3);
    QLinearGradient g(knob.topLeft(), knob.topRight());
    g.setColorAt(0, QColor(0xc8, 0xd0, 0xd8));
    g.setColorAt(0.5, QColor(0x8a, 0x94, 0x9e));
    g.setColorAt(1, QColor(0x4a, 0x52, 0x5a));
    p.setPen(QPen(led::BevelDark(), 1));
    p.setBrush(isEnabled() ? QBrush(g) : QBrush(QColor(0x50, 0x55, 0x5a)));
    p.drawRoundedRect(knob, 2, 2);
    p.setPen(QPen(QColor(0x30, 0x36, 0x3c), 1));
    p.drawLine(QPointF(cx, knob.top() + 4), QPointF(cx, knob.bottom() - 4));
    if (hasFocus()) {
        p.setPen(QPen(led::LabelText(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
