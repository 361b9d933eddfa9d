#include "ui/widgets/LedLabel.h"

#include <QPainter>

#include "ui/widgets/LedPalette.h"

LedLabel::LedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), color_(led::LabelText()) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void LedLabel::setRotation(int degrees) {
    rotation_ = degrees;
    updateGeometry();
    update();
}

void LedLabel::setTextColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void LedLabel::setBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void LedLabel::setPointSize(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

QSize LedLabel::sizeHint() const {
    const QSize s = fontMetrics().size(Qt::TextSingleLine, text()) + QSize(6, 4);
    return rotation_ % 180 == 0 ? s : s.transposed();
}

void LedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRectF box = rect();
    if (rotation_ != 0) {
        p.translate(rect().center());
        p.rotate(-rotation_);
        box = rotation_ % 180 == 0 ? QRectF(-width() / 2.0, -height() / 2.0, width(), height())
                                   : QRectF(-height() / 2.0, -width() / 2.0, height(), width());
    }
    box.adjust(2, 0, -2, 0);
    const Qt::Alignment align = rotation_ == 0 ? alignment() : Qt::AlignCenter;
    const qreal textWidth = wordWrap() ? box.width() : -1;
    if (laidOut_.text() != text() || laidOut_.textWidth() != textWidth) {
        laidOut_.setTextFormat(Qt::PlainText);
        laidOut_.setTextWidth(textWidth);
        laidOut_.setText(text());
    }
    laidOut_.prepare(p.transform(), font());
    const QSizeF size = laidOut_.size();
    const qreal x = (align & Qt::AlignRight)     ? box.right() - size.width()
                    : (align & Qt::AlignHCenter) ? box.center().x() - size.width() / 2
                                                 : box.left();
    const qreal y = (align & Qt::AlignTop)      ? box.top()
                    : (align & Qt::AlignBottom) ? box.bottom() - size.height()
                                                : box.center().y() - size.height() / 2;
    const QPointF at(x, y);
    // The glow: the same text, wider and faint, under the sharp one.
    QColor glow = color_;
    glow.setAlpha(isEnabled() ? 55 : 0);
    p.setPen(glow);
    for (const QPointF d : {QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8)}) {
        p.drawStaticText(at + d, laidOut_);
    }
    p.setPen(isEnabled() ? color_ : led::Dimmed());
    p.drawStaticText(at, laidOut_);
}
