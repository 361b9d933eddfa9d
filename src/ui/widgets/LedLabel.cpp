/*
 * Draws label text with a glow by two routes. Upright, single-line, unwrapped text is composed
 * from per-character pixmaps cached in glyphs_ for the current font, colour, enabled state and
 * pixel ratio. Rotated, wrapped or multi-line text is laid out into a QStaticText and drawn five
 * times, four faint offset copies under the sharp one. A style change empties the glyph cache at
 * the next paint.
 */
#include "ui/widgets/LedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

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
    // Any angle that is not a multiple of 180 is treated as a quarter turn, so width and height
    // swap.
    return rotation_ % 180 == 0 ? s : s.transposed();
}

void LedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRectF box = rect();
    if (rotation_ != 0) {
        p.translate(rect().center());
        p.rotate(-rotation_);
        // After the turn, the box is centred on the origin with the long side along the text: a 20
        // x 80 label at 90 degrees gets an 80 x 20 box.
        box = rotation_ % 180 == 0 ? QRectF(-width() / 2.0, -height() / 2.0, width(), height())
                                   : QRectF(-height() / 2.0, -width() / 2.0, height(), width());
    }
    box.adjust(2, 0, -2, 0);
    const Qt::Alignment align = rotation_ == 0 ? alignment() : Qt::AlignCenter;
    // Glyph pictures hold one character each and no layout, so only the upright single-line case
    // can use them.
    if (rotation_ == 0 && !wordWrap() && !text().contains(u'\n')) {
        PaintFromGlyphs(p, box, align);
        return;
    }
    const qreal textWidth = wordWrap() ? box.width() : -1;
    // Laying out again only when the text or wrap width changed keeps the shaping out of most
    // paints.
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
    // A disabled label drops the glow entirely (alpha 0) and draws its text dimmed.
    glow.setAlpha(isEnabled() ? 55 : 0);
    p.setPen(glow);
    for (const QPointF d : {QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8)}) {
        p.drawStaticText(at + d, laidOut_);
    }
    p.setPen(isEnabled() ? color_ : led::Dimmed());
    p.drawStaticText(at, laidOut_);
}

namespace {
// Room around a character's picture for its glow (0.8 px each way) and antialiased edges.
constexpr int kGlyphMargin = 2;
}  // namespace

const LedLabel::Glyph& LedLabel::GlyphFor(QChar c, const GlyphStyle& style) {
    auto found = glyphs_.find(c.unicode());
    if (found != glyphs_.end()) return *found;
    const QFontMetricsF metrics(style.font);
    Glyph glyph;
    glyph.advance = metrics.horizontalAdvance(c);
    // The picture is the advance rounded up plus a margin on each side: a character 7.3 px wide
    // gives 8 + 4 = 12 px, or 24 device pixels at dpr 2.
    const QSizeF size(std::ceil(glyph.advance) + 2 * kGlyphMargin, std::ceil(metrics.height()) + 2 * kGlyphMargin);
    glyph.picture = QPixmap((size * style.dpr).toSize());
    glyph.picture.setDevicePixelRatio(style.dpr);
    glyph.picture.fill(Qt::transparent);
    QPainter g(&glyph.picture);
    g.setRenderHint(QPainter::TextAntialiasing);
    g.setFont(style.font);
    const QPointF base(kGlyphMargin, kGlyphMargin + metrics.ascent());
    const QString one(c);
    QColor glow = style.color;
    glow.setAlpha(style.enabled ? 55 : 0);
    g.setPen(glow);
    for (const QPointF d : {QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8)})
        g.drawText(base + d, one);
    g.setPen(style.enabled ? style.color : led::Dimmed());
    g.drawText(base, one);
    g.end();
    return *glyphs_.insert(c.unicode(), glyph);
}

void LedLabel::PaintFromGlyphs(QPainter& p, const QRectF& box, Qt::Alignment align) {
    const GlyphStyle style{font(), color_, isEnabled(), devicePixelRatioF()};
    // Any change of font, colour, enabled state or pixel ratio makes every cached picture wrong,
    // so all are dropped and remade on demand.
    if (!(style == glyphStyle_)) {
        glyphStyle_ = style;
        glyphs_.clear();
    }
    const QString shown = text();
    qreal width = 0;
    // This first pass sums the advances for alignment and also fills the cache, so the drawing
    // pass below only looks pictures up.
    for (const QChar c : shown) width += GlyphFor(c, style).advance;
    const qreal height = QFontMetricsF(style.font).height();
    qreal x = (align & Qt::AlignRight)     ? box.right() - width
              : (align & Qt::AlignHCenter) ? box.center().x() - width / 2
                                           : box.left();
    const qreal y = (align & Qt::AlignTop)      ? box.top()
                    : (align & Qt::AlignBottom) ? box.bottom() - height
                                                : box.center().y() - height / 2;
    for (const QChar c : shown) {
        const Glyph& glyph = GlyphFor(c, style);
        // Shifting back by the margin puts the character's own box, not its glow margin, at x and
        // the line's top at y.
        p.drawPixmap(QPointF(x - kGlyphMargin, y - kGlyphMargin), glyph.picture);
        x += glyph.advance;
    }
}
