#include "ui/trends/TrendsWindow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "measure/TrendCollector.h"
#include "ui/trends/QCustomPlotHeader.h"


namespace kelvara::ui {
namespace {

using measure::TrendChannel;
using measure::kTrendChannels;

struct ChannelLook {
    int plot;
    QColor color;
    bool dashed;
    const char* label;
};

// Channel order of TrendChannel.
const ChannelLook kLooks[kTrendChannels] = {
    {0, QColor(0xd0, 0x30, 0x20), false, "THot"},
    {0, QColor(0x20, 0x50, 0xd0), false, "TCold"},
    {0, QColor(0xd0, 0x30, 0x20), true, "THot setpoint"},
    {0, QColor(0x20, 0x50, 0xd0), true, "TCold setpoint"},
    {1, QColor(0xc0, 0x70, 0x00), false, "dT"},
    {2, QColor(0xd0, 0x30, 0x20), false, "QHot"},
    {2, QColor(0x20, 0x50, 0xd0), false, "QCold"},
    {3, QColor(0x10, 0x90, 0x30), false, "UGen [V]"},
    {3, QColor(0x80, 0x30, 0xb0), false, "IGen [A]"},
    {3, QColor(0xe0, 0x80, 0x00), false, "PowerGen [W]"},
    {3, QColor(0x70, 0x50, 0x30), false, "PowerLoad [W]"},
    {4, QColor(0x10, 0x90, 0x30), false, "Gen"},
    {4, QColor(0x00, 0x90, 0xa0), false, "Load"},
};

const char* const kPlotTitles[] = {"Temperature [°C]", "dT [K]", "Heat flow [W]", "Electrical", "Efficiency [%]"};
constexpr int kEfficiencyPlot = 4;
// Efficiency with no current through the load is noise over almost nothing: the axis stops at
// a little beyond 0..100 % so that the readings that mean something stay readable.
constexpr double kEfficiencyAxisLow = -10, kEfficiencyAxisHigh = 110;
constexpr double kSpans[] = {60, 600, 3600, 0};
constexpr int kPlots = 5;
// While following the newest line: two and a half frames a second at most. At a 1-minute span a
// trend then moves a few columns per frame, which reads as steady, and each frame of five plots
// costs about two milliseconds of the GUI thread, which the window shares with the readouts.
// The operator's own scrolling, zooming and pointing are drawn at once.
constexpr int kFastestRefreshMs = 400;
constexpr int kSlowestRefreshMs = 1000;
constexpr int kPixelsPerColumn = 2;

// A legend entry measures its text again at every frame's layout pass; its name and font never
// change here, so the size is measured once.
class LegendEntry : public QCPPlottableLegendItem {
public:
    using QCPPlottableLegendItem::QCPPlottableLegendItem;
    QSize minimumOuterSizeHint() const override {
        if (!size_.isValid()) size_ = QCPPlottableLegendItem::minimumOuterSizeHint();
        return size_;
    }

private:
    mutable QSize size_;
};

QString Clock(double seconds) {
    const auto s = static_cast<long long>(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString Value(float low, float high) {
    if (std::isnan(high)) return QStringLiteral("-");
    if (low == high || std::isnan(low)) return QString::number(double(high), 'f', 2);
    return QStringLiteral("%1..%2").arg(double(low), 0, 'f', 2).arg(double(high), 0, 'f', 2);
}

}  // namespace

TrendsWindow::TrendsWindow(const measure::TrendCollector& collector, QWidget* parent)
    : QWidget(parent, Qt::Window), collector_(collector) {
    setObjectName(QStringLiteral("frmTrends"));
    setWindowTitle(QStringLiteral("Trends"));
    resize(1000, 820);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    const char* const spanNames[] = {"1 min", "10 min", "1 h", "Run"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(spanNames[i]), this);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setChecked(kSpans[i] == span_);
        const double s = kSpans[i];
        connect(b, &QPushButton::clicked, this, [this, s] { SetSpan(s); });
        bar->addWidget(b);
        spanButtons_.push_back(b);
    }
    pauseButton_ = new QPushButton(QStringLiteral("Pause"), this);
    pauseButton_->setCheckable(true);
    connect(pauseButton_, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
    bar->addWidget(pauseButton_);
    cursorText_ = new QLabel(this);
    cursorText_->setObjectName(QStringLiteral("lbCursor"));
    cursorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cursorText_->setText(QStringLiteral("Drag to scroll, wheel to zoom, point at a moment for its values"));
    cursorText_->setWordWrap(true);
    cursorText_->setMinimumHeight(2 * fontMetrics().lineSpacing());
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(cursorText_);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("trendPlot"));
    layout->addWidget(plot_, 1);
    BuildPlots();

    refreshTimer_.setSingleShot(true);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        Refresh();
        ScheduleNext();
    });
}

void TrendsWindow::BuildPlots() {
    plot_->plotLayout()->clear();
    plot_->setAutoAddPlottableToLegend(false);
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->setNotAntialiasedElements(QCP::aeAll);
    plot_->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    // Everything in one paint buffer: a second, mostly transparent one for the overlay layer
    // (used only for a selection rectangle, which this window does not offer) would be cleared
    // and blended over the whole plot at every frame.
    if (QCPLayer* overlay = plot_->layer(QStringLiteral("overlay"))) overlay->setMode(QCPLayer::lmLogical);
    auto* margins = new QCPMarginGroup(plot_);
    QSharedPointer<QCPAxisTickerTime> ticker(new QCPAxisTickerTime);
    ticker->setTimeFormat(QStringLiteral("%h:%m:%s"));

    std::vector<QCPLegend*> legends;
    for (int p = 0; p < kPlots; ++p) {
        auto* rect = new QCPAxisRect(plot_);
        plot_->plotLayout()->addElement(p, 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->axis(QCPAxis::atBottom)->setTicker(ticker);
        rect->axis(QCPAxis::atBottom)->setTickLabels(p == kPlots - 1);
        if (p == kPlots - 1) rect->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("time since the console started"));
        rect->axis(QCPAxis::atLeft)->setLabel(QString::fromUtf8(kPlotTitles[p]));
        auto* legend = new QCPLegend;
        rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
        legend->setLayer(QStringLiteral("legend"));
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setBrush(QColor(255, 255, 255, 200));
        legend->setBorderPen(Qt::NoPen);
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        legend->setFont(small);
        legends.push_back(legend);
        connect(rect->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this](const QCPRange& range) { OnUserRange(range); });

        auto* line = new QCPItemStraightLine(plot_);
        line->setClipAxisRect(rect);
        line->point1->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        line->point2->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        line->setPen(QPen(QColor(80, 80, 80), 1, Qt::DotLine));
        line->setVisible(false);
        cursorLines_.push_back(line);
        rects_.push_back(rect);
    }
    for (std::size_t c = 0; c < kTrendChannels; ++c) {
        const ChannelLook& look = kLooks[c];
        QCPAxisRect* rect = rects_[look.plot];
        QCPGraph* g = plot_->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        g->setName(QString::fromUtf8(look.label));
        // One pixel wide: the raster engine draws such a line directly, while any wider one goes
        // through its outline stroker, several times the cost for thousands of points a frame.
        g->setPen(QPen(look.color, 1, look.dashed ? Qt::DashLine : Qt::SolidLine));
        legends[look.plot]->addItem(new LegendEntry(legends[look.plot], g));
        graphs_[c] = g;
    }
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { OnMouseMove(e); });
}

void TrendsWindow::SetSpan(double seconds) {
    span_ = seconds;
    for (std::size_t i = 0; i < spanButtons_.size(); ++i) spanButtons_[i]->setChecked(kSpans[i] == seconds);
    paused_ = false;
    pauseButton_->setChecked(false);
    Refresh();
    ScheduleNext();
}

void TrendsWindow::SetPaused(bool paused) {
    paused_ = paused;
    if (pauseButton_->isChecked() != paused) pauseButton_->setChecked(paused);
    pauseButton_->setText(paused ? QStringLiteral("Live") : QStringLiteral("Pause"));
    if (!paused) Refresh();
    ScheduleNext();
}

void TrendsWindow::OnUserRange(const QCPRange& range) {
    if (settingRange_) return;
    // The operator dragged or zoomed one plot: all follow, and the view stays where it was put.
    settingRange_ = true;
    for (QCPAxisRect* r : rects_) r->axis(QCPAxis::atBottom)->setRange(range);
    settingRange_ = false;
    if (!paused_) SetPaused(true);
    Refresh();
}

void TrendsWindow::Refresh() {
    double from = 0, to = 0, first = 0, last = 0;
    const double now = collector_.Now();
    const std::size_t columns = Columns();
    const QCPRange shown = rects_[0]->axis(QCPAxis::atBottom)->range();
    collector_.WithHistory([&](const measure::TrendHistory& h) {
        first = h.FirstTime();
        last = h.LastTime();
        if (paused_) {
            from = shown.lower;
            to = shown.upper;
        } else {
            to = std::max(now, last);
            from = span_ > 0 ? to - span_ : first;
        }
        h.Extract(from, to, columns, view_);
    });
    if (!paused_ && !(to > from)) to = from + 1;

    QVector<double> keys, values;
    std::array<double, kPlots> low, high;
    low.fill(std::numeric_limits<double>::infinity());
    high.fill(-std::numeric_limits<double>::infinity());
    for (std::size_t c = 0; c < kTrendChannels; ++c) {
        const int n = static_cast<int>(view_.Size());
        keys.resize(2 * n);
        values.resize(2 * n);
        const int plot = kLooks[c].plot;
        for (int i = 0; i < n; ++i) {
            keys[2 * i] = keys[2 * i + 1] = view_.time[i];
            const float lo = view_.low[c][i], hi = view_.high[c][i];
            values[2 * i] = lo;
            values[2 * i + 1] = hi;
            if (std::isfinite(lo)) low[plot] = std::min(low[plot], double(lo));
            if (std::isfinite(hi)) high[plot] = std::max(high[plot], double(hi));
        }
        graphs_[c]->setData(keys, values, true);
    }

    settingRange_ = true;
    for (int p = 0; p < kPlots; ++p) {
        if (!paused_) rects_[p]->axis(QCPAxis::atBottom)->setRange(from, to);
        if (low[p] <= high[p]) {
            const double pad = std::max((high[p] - low[p]) * 0.08, 0.05 * std::max(1.0, std::abs(high[p])));
            double lower = low[p] - pad, upper = high[p] + pad;
            if (p == kEfficiencyPlot) {
                lower = std::max(lower, kEfficiencyAxisLow);
                upper = std::min(std::max(upper, lower + 1), kEfficiencyAxisHigh);
            }
            rects_[p]->axis(QCPAxis::atLeft)->setRange(lower, upper);
        }
    }
    settingRange_ = false;
    if (cursorTime_ >= 0) CursorAt(cursorTime_);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendsWindow::ScheduleNext() {
    if (!isVisible() || paused_) {
        refreshTimer_.stop();
        return;
    }
    // A new frame when the newest line has moved the view by a column, at most ~30 a second.
    const double span = span_ > 0 ? span_ : std::max(60.0, collector_.Now());
    const double msPerColumn = span * 1000.0 / static_cast<double>(Columns());
    refreshTimer_.start(std::clamp(static_cast<int>(msPerColumn), kFastestRefreshMs, kSlowestRefreshMs));
}

std::size_t TrendsWindow::Columns() const {
    // Each column is drawn as its low-to-high stroke: two pixels per column read as a line, and
    // halve the points to draw.
    return static_cast<std::size_t>(std::max(100, plot_->width() / kPixelsPerColumn));
}

QString TrendsWindow::CursorAt(double seconds) {
    cursorTime_ = seconds;
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        cursorLines_[i]->point1->setCoords(seconds, 0);
        cursorLines_[i]->point2->setCoords(seconds, 1);
        cursorLines_[i]->setVisible(true);
    }
    if (view_.Size() == 0) return {};
    const auto it = std::lower_bound(view_.time.begin(), view_.time.end(), seconds);
    std::size_t i = static_cast<std::size_t>(it - view_.time.begin());
    if (i == view_.Size() || (i > 0 && seconds - view_.time[i - 1] < view_.time[i] - seconds)) i = i == 0 ? 0 : i - 1;
    QString text = Clock(view_.time[i]);
    for (std::size_t c = 0; c < kTrendChannels; ++c)
        text += QStringLiteral("  %1 %2").arg(QString::fromUtf8(measure::TrendChannelName(TrendChannel(c))),
                                              Value(view_.low[c][i], view_.high[c][i]));
    cursorText_->setText(text);
    return text;
}

void TrendsWindow::OnMouseMove(QMouseEvent* event) {
    CursorAt(rects_[0]->axis(QCPAxis::atBottom)->pixelToCoord(event->position().x()));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
    ScheduleNext();
}

void TrendsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshTimer_.stop();
}

}  // namespace kelvara::ui
