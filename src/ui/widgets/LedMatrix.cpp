#include "ui/widgets/LedMatrix.h"

#include <QPainter>
#include <QPainterPath>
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

void DrawDot(QPainter& p, QPointF centre, double radius, const QColor& lit, bool on) {
    if (!on) {
        QColor off = lit;
        off.setAlpha(16);
        p.setBrush(off);
        p.drawEllipse(centre, radius, radius);
        return;
    }
    QColor halo = lit;
    halo.setAlpha(70);
    QRadialGradient glow(centre, radius * 1.9);
    glow.setColorAt(0.0, halo);
    halo.setAlpha(0);
    glow.setColorAt(1.0, halo);
    p.setBrush(glow);
    p.drawEllipse(centre, radius * 1.9, radius * 1.9);
    QRadialGradient core(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.2);
    core.setColorAt(0.0, lit.lighter(160));
    core.setColorAt(1.0, lit);
    p.setBrush(core);
    p.drawEllipse(centre, radius, radius);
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

void LedMatrix::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(led::BevelDark(), 1.0));
    p.setBrush(led::MatrixBackground());
    p.drawRoundedRect(frame, 3, 3);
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

    // Right-aligned: walk from the right edge leftwards.
    double right = area.right();
    for (int cell = cellCount - 1; cell >= 0; --cell) {
        const int index = cell - (cellCount - static_cast<int>(shown.size()));
        const bool hasGlyph = index >= 0;
        if (hasGlyph && shown[index].point) {
            right -= kPointPitch * pitch;
            DrawDot(p, QPointF(right + kPointPitch * pitch * 0.42, top + (kDotRows - 1) * pitch), radius * 1.5, lit_, true);
        }
        right -= kCellPitch * pitch;
        const DotGlyph& glyph = GlyphFor(hasGlyph ? shown[index].glyph.unicode() : u' ');
        const double x0 = right + pitch * 0.5;
        for (int row = 0; row < kDotRows; ++row) {
            for (int col = 0; col < kDotColumns; ++col) {
                const bool on = (glyph[row] >> (kDotColumns - 1 - col)) & 1;
                DrawDot(p, QPointF(x0 + col * pitch, top + row * pitch), radius, lit_, on);
            }
        }
    }
}
