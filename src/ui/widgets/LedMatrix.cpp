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
        off.setAlpha(22);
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
    const int cellCount = std::max<int>(cells_, shown.size());
    const QRectF area = QRectF(rect()).adjusted(4, 3, -4, -3);
    // One pitch for both directions so the dots stay round; squeeze only when the text overflows.
    const double byHeight = area.height() / kRowPitch;
    const double byWidth = area.width() / (cellCount * kCellPitch);
    const double pitch = std::min(byHeight, byWidth);
    const double radius = pitch * 0.36;
    const double used = cellCount * kCellPitch * pitch;
    const double left = area.right() - used + pitch * 0.5;   // right-aligned
    const double top = area.top() + (area.height() - kRowPitch * pitch) / 2 + pitch * 1.5;

    for (int cell = 0; cell < cellCount; ++cell) {
        const int index = cell - (cellCount - static_cast<int>(shown.size()));
        const bool hasGlyph = index >= 0;
        const DotGlyph& glyph = GlyphFor(hasGlyph ? shown[index].glyph.unicode() : u' ');
        const double x0 = left + cell * kCellPitch * pitch;
        for (int row = 0; row < kDotRows; ++row) {
            for (int col = 0; col < kDotColumns; ++col) {
                const bool on = (glyph[row] >> (kDotColumns - 1 - col)) & 1;
                DrawDot(p, QPointF(x0 + col * pitch, top + row * pitch), radius, lit_, on);
            }
        }
        if (hasGlyph && shown[index].point) {
            DrawDot(p, QPointF(x0 + kDotColumns * pitch, top + (kDotRows - 1) * pitch), radius, lit_, true);
        }
    }
}
