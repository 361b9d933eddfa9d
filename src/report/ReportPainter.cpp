/*
 * Draws paginated report blocks onto a paged Qt device, working in millimetres scaled by the
 * device's logical DPI. PaintReport draws each page's frame, then each block at a top that
 * advances by BlockLines × kLineMm. That is the same count Paginate cut by, so blocks fill exactly
 * the lines planned for them. Painter holds the QPainter and the fonts. Charts map data through
 * the Chart's axis ranges onto a plot rectangle and then draw grid, series and a legend.
 */
#include "report/ReportPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "report/PageGeometry.h"

namespace kelvara::report {
namespace {

const QColor kInk(20, 20, 20), kRule(150, 150, 150), kGrid(225, 225, 225), kHeaderFill(236, 240, 245);
// Series colours go by series index and repeat after four. The legend uses the same index, so
// entries match their lines.
const QColor kSeriesColors[] = {QColor(25, 80, 160), QColor(200, 60, 30), QColor(30, 140, 60), QColor(120, 60, 150)};

// Decodes as UTF-8 so that "±", "°", "·" and "—" from the model survive.
QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

class Painter {
public:
    // One scale, from the horizontal DPI, serves both axes.
    Painter(QPainter& p, const QPaintDevice& device) : p_(p), perMm_(device.logicalDpiX() / 25.4) {
        body_ = QFont("DejaVu Sans");
        body_.setPointSizeF(7.5);
        // No ligatures: the PDF's text must read back as typed ("fit", not one "ﬁ" glyph), for a
        // search in a viewer as for a copied figure.
        body_.setStyleStrategy(QFont::PreferNoShaping);
        bold_ = body_;
        bold_.setBold(true);
        mono_ = QFont("DejaVu Sans Mono");
        mono_.setStyleStrategy(QFont::PreferNoShaping);
        mono_.setPointSizeF(7.2);
        small_ = body_;
        small_.setPointSizeF(6.3);
        heading_ = body_;
        heading_.setPointSizeF(11);
        heading_.setBold(true);
    }

    double Mm(double mm) const { return mm * perMm_; }
    QRectF Rect(double x, double y, double w, double h) const { return QRectF(Mm(x), Mm(y), Mm(w), Mm(h)); }

    // Sets font and ink on each call. Text wider than the rectangle is cut with an ellipsis rather
    // than spilling into the next cell, since wrapping is done in the model.
    void Text(const QRectF& r, const std::string& text, const QFont& font, int align = Qt::AlignLeft | Qt::AlignVCenter) {
        p_.setFont(font);
        p_.setPen(kInk);
        const QString elided = QFontMetricsF(font, p_.device()).elidedText(Q(text), Qt::ElideRight, r.width());
        p_.drawText(r, align, elided);
    }

    // The title sits in the header band with a rule 2.5 mm above the body top. The footer text is
    // left-aligned in 80% of the width, and the page number right-aligned over the full width.
    void Frame(const std::string& title, int page, int pages, const std::string& footer) {
        Text(Rect(kMarginMm, kMarginMm, kBodyWidthMm, kHeaderMm - 3), title, bold_);
        p_.setPen(QPen(kRule, Mm(0.2)));
        p_.drawLine(QPointF(Mm(kMarginMm), Mm(kMarginMm + kHeaderMm - 2.5)),
                    QPointF(Mm(kMarginMm + kBodyWidthMm), Mm(kMarginMm + kHeaderMm - 2.5)));
        const double footY = kPageHeightMm - kMarginMm - kFooterMm + 3;
        Text(Rect(kMarginMm, footY, kBodyWidthMm * 0.8, kFooterMm - 3), footer, small_);
        Text(Rect(kMarginMm, footY, kBodyWidthMm, kFooterMm - 3),
             "page " + std::to_string(page) + " of " + std::to_string(pages), small_, Qt::AlignRight | Qt::AlignVCenter);
    }

    // Each returns nothing: the caller advances by BlockLines, the one count the pages were cut by.
    void Draw(const Block& block, double top) {
        if (const auto* h = std::get_if<Heading>(&block)) {
            // A heading is drawn 0.6 line down and 1.4 lines tall within its two-line height.
            Text(Rect(kMarginMm, top + kLineMm * 0.6, kBodyWidthMm, kLineMm * 1.4), h->text, heading_);
        } else if (const auto* para = std::get_if<Paragraph>(&block)) {
            for (std::size_t i = 0; i < para->lines.size(); ++i)
                Text(Rect(kMarginMm, top + i * kLineMm, kBodyWidthMm, kLineMm), para->lines[i], para->monospace ? mono_ : body_);
        } else if (const auto* t = std::get_if<Table>(&block)) {
            DrawTable(*t, top);
        } else {
            DrawCharts(std::get<ChartRow>(block), top);
        }
    }

private:
    // Cells are laid across by their width share with a 1 mm inset each side. A cell's lines are
    // stacked one kLineMm apart. Cells beyond the listed widths are not drawn.
    void DrawRow(const Table& t, const std::vector<std::string>& row, double y, const QFont& font) {
        double x = kMarginMm;
        for (std::size_t c = 0; c < row.size() && c < t.widths.size(); ++c) {
            const double w = t.widths[c] * kBodyWidthMm;
            std::size_t start = 0;
            for (int line = 0;; ++line) {
                const std::size_t end = row[c].find('\n', start);
                Text(Rect(x + 1, y + line * kLineMm, w - 2, kLineMm), row[c].substr(start, end - start), font);
                if (end == std::string::npos) break;
                start = end + 1;
            }
            x += w;
        }
    }

    // The caption, shaded header and rows take the lines that BlockLines counts. Its trailing
    // blank line is left empty. A rule is drawn under each row, not under the header.
    void DrawTable(const Table& t, double y) {
        if (!t.caption.empty()) {
            Text(Rect(kMarginMm, y, kBodyWidthMm, kLineMm), t.caption, bold_);
            y += kLineMm;
        }
        const QPen rule(kRule, Mm(0.15));
        if (!t.header.empty()) {
            const double h = RowLines(t.header) * kLineMm;
            p_.fillRect(Rect(kMarginMm, y, kBodyWidthMm, h), kHeaderFill);
            DrawRow(t, t.header, y, bold_);
            y += h;
        }
        for (const auto& row : t.rows) {
            const double h = RowLines(row) * kLineMm;
            DrawRow(t, row, y, body_);
            y += h;
            p_.setPen(rule);
            p_.drawLine(QPointF(Mm(kMarginMm), Mm(y)), QPointF(Mm(kMarginMm + kBodyWidthMm), Mm(y)));
        }
    }

    void DrawCharts(const ChartRow& row, double top) {
        if (row.charts.empty()) return;
        const double gap = 6;
        // Example: two charts give (180 - 6) / 2 = 87 mm each.
        const double w = (kBodyWidthMm - gap * (row.charts.size() - 1)) / row.charts.size();
        // 13 lines of 4.2 mm is 54.6 mm. The fourteenth line of kChartRowLines stays blank after
        // the row.
        const double h = (kChartRowLines - 1) * kLineMm;
        for (std::size_t i = 0; i < row.charts.size(); ++i) DrawChart(row.charts[i], kMarginMm + i * (w + gap), top, w, h);
    }

    void DrawChart(const Chart& chart, double x, double y, double w, double h) {
        Text(Rect(x, y, w, kLineMm), chart.title, bold_, Qt::AlignHCenter | Qt::AlignVCenter);
        const double legendMm = 3.5;
        // Leaves 15 mm on the left for tick labels and the rotated y label, and 2 mm on the right.
        // Above, it clears the title and legend lines. Below, 10 mm remain for x tick labels and
        // the x label.
        const QRectF plot = Rect(x + 15, y + kLineMm + legendMm + 1, w - 17, h - kLineMm - legendMm - 11);
        const auto px = [&](double v) { return plot.left() + (v - chart.x.min) / (chart.x.max - chart.x.min) * plot.width(); };
        // Device y grows downward, so the value is measured up from the plot's bottom.
        const auto py = [&](double v) { return plot.bottom() - (v - chart.y.min) / (chart.y.max - chart.y.min) * plot.height(); };
        p_.setFont(small_);
        const QFontMetricsF fm(small_, p_.device());
        for (double t : chart.x.Ticks()) {
            p_.setPen(QPen(kGrid, Mm(0.15)));
            p_.drawLine(QPointF(px(t), plot.top()), QPointF(px(t), plot.bottom()));
            // TickLabel takes the step so that all labels on an axis carry the same decimals.
            const QString label = Q(TickLabel(t, chart.x.step));
            p_.setPen(kInk);
            p_.drawText(QRectF(px(t) - Mm(8), plot.bottom() + Mm(0.5), Mm(16), Mm(3.5)), Qt::AlignHCenter | Qt::AlignTop, label);
        }
        for (double t : chart.y.Ticks()) {
            p_.setPen(QPen(kGrid, Mm(0.15)));
            p_.drawLine(QPointF(plot.left(), py(t)), QPointF(plot.right(), py(t)));
            p_.setPen(kInk);
            p_.drawText(QRectF(plot.left() - Mm(11), py(t) - Mm(1.75), Mm(10.5), Mm(3.5)), Qt::AlignRight | Qt::AlignVCenter,
                        Q(TickLabel(t, chart.y.step)));
        }
        p_.setPen(QPen(kRule, Mm(0.2)));
        p_.drawRect(plot);
        p_.setPen(kInk);
        p_.drawText(QRectF(plot.left(), plot.bottom() + Mm(4), plot.width(), Mm(3.5)), Qt::AlignHCenter | Qt::AlignTop,
                    Q(chart.xLabel));
        p_.save();
        // Rotates about a point 14 mm left of the plot at its vertical centre. save/restore undoes
        // the transform for what follows.
        p_.translate(plot.left() - Mm(14), plot.center().y());
        p_.rotate(-90);
        p_.drawText(QRectF(-plot.height() / 2, 0, plot.height(), Mm(3.5)), Qt::AlignHCenter | Qt::AlignTop, Q(chart.yLabel));
        p_.restore();

        p_.save();
        // The clip is 1 mm wider than the plot so edge markers and bar caps are not cut, while fit
        // lines beyond the axes are.
        p_.setClipRect(plot.adjusted(-Mm(1), -Mm(1), Mm(1), Mm(1)));
        p_.setRenderHint(QPainter::Antialiasing);
        for (std::size_t s = 0; s < chart.series.size(); ++s) {
            const Series& series = chart.series[s];
            const QColor color = kSeriesColors[s % std::size(kSeriesColors)];
            if (series.line) {
                QPainterPath path;
                for (std::size_t i = 0; i < series.x.size() && i < series.y.size(); ++i) {
                    const QPointF point(px(series.x[i]), py(series.y[i]));
                    if (i == 0) path.moveTo(point);
                    else path.lineTo(point);
                }
                p_.setPen(QPen(color, Mm(0.35)));
                // Without NoBrush the path would be filled with whatever brush a previous marker
                // left.
                p_.setBrush(Qt::NoBrush);
                p_.drawPath(path);
                continue;
            }
            p_.setPen(QPen(color, Mm(0.2)));
            for (std::size_t i = 0; i < series.x.size() && i < series.y.size(); ++i) {
                const double cx = px(series.x[i]), cy = py(series.y[i]);
                // A bar is drawn only for a positive half-length. Its caps are 1.6 mm wide.
                if (i < series.yError.size() && series.yError[i] > 0) {
                    const double top = py(series.y[i] + series.yError[i]), bottom = py(series.y[i] - series.yError[i]);
                    p_.drawLine(QPointF(cx, top), QPointF(cx, bottom));
                    p_.drawLine(QPointF(cx - Mm(0.8), top), QPointF(cx + Mm(0.8), top));
                    p_.drawLine(QPointF(cx - Mm(0.8), bottom), QPointF(cx + Mm(0.8), bottom));
                }
                p_.setBrush(color);
                p_.drawEllipse(QPointF(cx, cy), Mm(0.6), Mm(0.6));
            }
        }
        p_.restore();

        // The legend, in one line between the title and the plot, right-aligned.
        double lx = plot.right();
        const double ly = plot.top() - Mm(legendMm + 0.5);
        // Walks the series backwards from the plot's right edge, so the first series ends up
        // leftmost. Each entry is a 5 mm symbol slot, its text, and a 3 mm gap.
        for (std::size_t s = chart.series.size(); s-- > 0;) {
            const Series& series = chart.series[s];
            const QColor color = kSeriesColors[s % std::size(kSeriesColors)];
            const double textWidth = fm.horizontalAdvance(Q(series.name));
            lx -= textWidth + Mm(5);
            p_.setPen(QPen(color, Mm(series.line ? 0.35 : 0.2)));
            if (series.line) {
                p_.drawLine(QPointF(lx, ly + Mm(1.75)), QPointF(lx + Mm(4), ly + Mm(1.75)));
            } else {
                p_.setBrush(color);
                p_.drawEllipse(QPointF(lx + Mm(2), ly + Mm(1.75)), Mm(0.6), Mm(0.6));
            }
            p_.setPen(kInk);
            p_.drawText(QRectF(lx + Mm(5), ly, textWidth + Mm(1), Mm(legendMm)), Qt::AlignLeft | Qt::AlignVCenter, Q(series.name));
            lx -= Mm(3);
        }
        // The legend markers set a brush after restore. Clearing it keeps the next chart's
        // drawRect frame unfilled.
        p_.setBrush(Qt::NoBrush);
    }

    QPainter& p_;
    double perMm_;
    QFont body_, bold_, mono_, small_, heading_;
};

}  // namespace

void PaintReport(QPainter& painter, QPagedPaintDevice& device, const std::string& title, const std::vector<Page>& pages,
                 const std::string& footer) {
    Painter p(painter, device);
    for (std::size_t n = 0; n < pages.size(); ++n) {
        // The device already starts on a page, so a new one is opened only before the second page
        // and later.
        if (n > 0) device.newPage();
        p.Frame(title, static_cast<int>(n + 1), static_cast<int>(pages.size()), footer);
        double top = kBodyTopMm;
        for (const Block& block : pages[n]) {
            p.Draw(block, top);
            // Advances by the same line count the pages were cut by, not by what was drawn.
            top += BlockLines(block) * kLineMm;
        }
    }
}

}  // namespace kelvara::report
