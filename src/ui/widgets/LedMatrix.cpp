#include "ui/widgets/LedMatrix.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "ui/widgets/DotFont.h"
#include "ui/widgets/LedPalette.h"

namespace {

constexpr int kDotColumns = 5;
constexpr int kDotRows = 7;
constexpr double kCellPitch = 6.0;   // five dots and a gap
constexpr double kRowPitch = 9.0;    // seven rows with room above and below
constexpr double kPointPitch = 2.5;  // the narrow column of a decimal point

bool IsSeparator(QChar c) { return c == u'.' || c == u','; }

struct Cell {
    QChar glyph;
    bool point = false;   // a decimal separator follows this cell
};

QList<Cell> SplitIntoCells(const QString& text) {
    QList<Cell> cells;
    for (QChar c : text) {
        if (IsSeparator(c)) {
            if (cells.isEmpty()) cells.append(Cell{QChar(u' '), false});
            cells.last().point = true;
        } else {
            cells.append(Cell{c, false});
        }
    }
    return cells;
}

// A dot drawn once with its gradients at the screen's resolution, then stamped into the cells of
// the characters: a display shows hundreds of dots.
QPixmap RenderDot(double radius, const QColor& lit, bool on, double dpr) {
    const double halo = on ? radius * 1.9 : radius;
    const int side = static_cast<int>(std::ceil(2 * halo + 2));
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(side / 2.0, side / 2.0);
    if (!on) {
        QColor off = lit;
        off.setAlpha(16);
        p.setBrush(off);
        p.drawEllipse(centre, radius, radius);
        return pixmap;
    }
    QColor glowColor = lit;
    glowColor.setAlpha(70);
    QRadialGradient glow(centre, halo);
    glow.setColorAt(0.0, glowColor);
    glowColor.setAlpha(0);
    glow.setColorAt(1.0, glowColor);
    p.setBrush(glow);
    p.drawEllipse(centre, halo, halo);
    QRadialGradient core(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.2);
    core.setColorAt(0.0, lit.lighter(160));
    core.setColorAt(1.0, lit);
    p.setBrush(core);
    p.drawEllipse(centre, radius, radius);
    return pixmap;
}

void Stamp(QPainter& p, QPointF centre, const QPixmap& dot) {
    const QSizeF size = dot.deviceIndependentSize();
    p.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), dot);
}

// Room around a cell's outer dot centres for the widest dot with its glow.
template <typename Sprites>
double CellPadding(const Sprites& dots) {
    return std::ceil(std::max(dots.on.deviceIndependentSize().width(), dots.off.deviceIndependentSize().width()) / 2) + 1;
}

// One character's 5 x 7 dots, lit and unlit, on a transparent cell.
template <typename Sprites>
QPixmap RenderCellWith(const Sprites& dots, const DotGlyph& glyph, double pitch) {
    const double pad = CellPadding(dots);
    const QSizeF size((kDotColumns - 1) * pitch + 2 * pad, (kDotRows - 1) * pitch + 2 * pad);
    QPixmap pixmap((size * dots.dpr).toSize() + QSize(1, 1));
    pixmap.setDevicePixelRatio(dots.dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    for (int row = 0; row < kDotRows; ++row) {
        for (int col = 0; col < kDotColumns; ++col) {
            const bool on = (glyph[row] >> (kDotColumns - 1 - col)) & 1;
            Stamp(p, QPointF(pad + col * pitch, pad + row * pitch), on ? dots.on : dots.off);
        }
    }
    return pixmap;
}

}  // namespace

LedMatrix::LedMatrix(int cells, QWidget* parent) : QWidget(parent), cells_(std::max(1, cells)), lit_(led::Lit()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedMatrix::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void LedMatrix::setLitColor(const QColor& color) {
    lit_ = color;
    update();
}

QSize LedMatrix::sizeHint() const { return QSize(cells_ * 24 + 8, 40); }

void LedMatrix::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    frame_.Paint(*this, p, event->region(), [this](QPainter& f) {
        f.setRenderHint(QPainter::Antialiasing);
        f.setPen(QPen(led::BevelDark(), 1.0));
        f.setBrush(led::MatrixBackground());
        f.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    });
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const QList<Cell> shown = SplitIntoCells(text_);
    int points = 0;
    for (const Cell& c : shown) points += c.point ? 1 : 0;
    const int cellCount = std::max<int>(cells_, shown.size());
    // Width in dot pitches: whole cells, plus a narrow column for each decimal point (one is always
    // reserved, so that displays of one size share one pitch whatever they show).
    const double units = cellCount * kCellPitch + std::max(points, cells_ > 1 ? 1 : 0) * kPointPitch;
    const QRectF area = QRectF(rect()).adjusted(4, 3, -4, -3);
    // One pitch for both directions so the dots stay round; squeeze only when the text overflows.
    const double pitch = std::min(area.height() / kRowPitch, area.width() / units);
    const double radius = pitch * 0.36;
    const double top = area.top() + (area.height() - kRowPitch * pitch) / 2 + pitch * 1.5;
    const double dpr = devicePixelRatioF();
    if (dots_.radius != radius || dots_.color != lit_ || dots_.dpr != dpr) {
        dots_ = DotSprites{radius, lit_, dpr, RenderDot(radius, lit_, true, dpr), RenderDot(radius, lit_, false, dpr),
                           RenderDot(radius * 1.5, lit_, true, dpr), {}};
    }

    // Right-aligned: walk from the right edge leftwards.
    double right = area.right();
    for (int cell = cellCount - 1; cell >= 0; --cell) {
        const int index = cell - (cellCount - static_cast<int>(shown.size()));
        const bool hasGlyph = index >= 0;
        if (hasGlyph && shown[index].point) {
            right -= kPointPitch * pitch;
            Stamp(p, QPointF(right + kPointPitch * pitch * 0.42, top + (kDotRows - 1) * pitch), dots_.point);
        }
        right -= kCellPitch * pitch;
        const char16_t character = hasGlyph ? shown[index].glyph.unicode() : u' ';
        const double x0 = right + pitch * 0.5;
        auto cached = dots_.cells.find(character);
        if (cached == dots_.cells.end())
            cached = dots_.cells.insert(character, RenderCellWith(dots_, GlyphFor(character), pitch));
        const double pad = CellPadding(dots_);
        p.drawPixmap(QPointF(x0 - pad, top - pad), *cached);
    }
}
