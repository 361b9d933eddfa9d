/*
 * Draws one chosen result figure of each stored step against dT or Tm, with bars of two standard
 * uncertainties. AddResults, Clear and either list's change all go through Redraw, which rebuilds
 * the series and axes from Plots(). Plotted, ErrorBars and the hover text compute Plots() again
 * too, so for the current choices they follow the same sorted order as the points drawn. The hover
 * finds a point's bar by its index in that order.
 */
#include "ui/campaign/CampaignDtChart.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/recording/AxisScrollChartView.h"
#include "ui/recording/ChartHover.h"
#include "ui/recording/HoverText.h"

namespace kelvara::ui {
namespace {

using R = measure::RunResults;

// Member pointers to a figure and to its standard uncertainty, so one table fills the list and
// pulls the values; its order is cbFigure's index order.
struct FigureChoice {
    const char* title;
    measure::Figure R::*figure;
    measure::Figure R::*u;
};

const FigureChoice kFigures[] = {
    {"Uoc [V]", &R::Uoc, &R::uUoc}, {"Pmax [W]", &R::Pmax, &R::uPmax}, {"R [\u03A9]", &R::R, &R::uR},
    {"S [V/K]", &R::S, &R::uS},     {"ZT", &R::ZT, &R::uZT},          {"K [W/K]", &R::K, &R::uK},
};
// Taken from the array, so an added entry extends both the list and the clamp in Plots.
constexpr int kFigureCount = static_cast<int>(sizeof kFigures / sizeof kFigures[0]);

// Expanded uncertainty, as a lab states a result: two standard uncertainties.
constexpr double kCoverage = 2;

// A range a little wider than the values, never reaching far below them.
std::pair<double, double> Padded(double low, double high) {
    const double span = high - low;
    // Pad of 8 % of the span; with no span (one point or equal values) 10 % of the value, at least
    // 1e-6. Example: 2..12 gives 1.2..12.8; a single 5 gives 4.5..5.5; a single 0 gives ±1e-6.
    const double pad = span > 0 ? span * 0.08 : std::max(std::abs(high) * 0.1, 1e-6);
    return {low - pad, high + pad};
}

}  // namespace

CampaignDtChart::CampaignDtChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CampaignDtChart"));
    cbFigure = new QComboBox(this);
    cbFigure->setObjectName(QStringLiteral("cbFigure"));
    for (const auto& f : kFigures) cbFigure->addItem(QString::fromUtf8(f.title));
    cbAxis = new QComboBox(this);
    cbAxis->setObjectName(QStringLiteral("cbAxis"));
    cbAxis->addItem(tr("against dT"));
    cbAxis->addItem(tr("against Tm"));

    chart_ = new QChart;
    chart_->legend()->hide();
    line_ = new QLineSeries;
    dots_ = new QScatterSeries;
    dots_->setMarkerSize(9);
    chart_->addSeries(line_);
    chart_->addSeries(dots_);
    // Set after both series are added, so the dots take the colour the chart gave the line.
    dots_->setColor(line_->color());
    dots_->setBorderColor(line_->color());
    axisX_ = new QValueAxis;
    axisX_->setTitleText(tr("dT [K]"));
    axisY_ = new QValueAxis;
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // Ticks at round values, as on the I-V chart, wherever the padded range happens to begin.
    for (QValueAxis* axis : {axisX_, axisY_}) axis->setTickType(QValueAxis::TicksDynamic);
    // Each series is attached to both axes only after the axes are added to the chart.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(line_), static_cast<QAbstractSeries*>(dots_)}) {
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
    }
    chartView = new QChartView(chart_, this);
    chartView->setObjectName(QStringLiteral("chartDt"));
    chartView->setRenderHint(QPainter::Antialiasing);
    (new recording::ChartHover(chartView))->Track(dots_, [this](const QXYSeries& s, int index) {
        const QString values = recording::ChartHover::Labelled({})(s, index);
        const std::vector<double> bars = ErrorBars();
        const std::string bar = index < static_cast<int>(bars.size())
            ? recording::ExpandedUncertaintyText(bars[static_cast<std::size_t>(index)],
                                                 recording::QuantityOfTitle(axisY_->titleText().toStdString()).unit)
            : std::string();
        return bar.empty() ? values : values + QStringLiteral("\n") + QString::fromStdString(bar);
    });

    auto* choices = new QHBoxLayout;
    choices->addWidget(cbFigure, 1);
    choices->addWidget(cbAxis);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(chartView, 1);
    connect(cbFigure, &QComboBox::currentIndexChanged, this, &CampaignDtChart::Redraw);
    connect(cbAxis, &QComboBox::currentIndexChanged, this, &CampaignDtChart::Redraw);
    // The first redraw sets the titles and the fixed empty ranges before any results arrive.
    Redraw();
}

void CampaignDtChart::AddResults(const measure::RunResults& results) {
    results_.push_back(results);
    Redraw();
}

void CampaignDtChart::Clear() {
    results_.clear();
    Redraw();
}

std::vector<CampaignDtChart::Plot> CampaignDtChart::Plots() const {
    // Clamped because an empty list or no selection yields index -1.
    const FigureChoice& choice = kFigures[std::clamp(cbFigure->currentIndex(), 0, kFigureCount - 1)];
    const auto x = cbAxis->currentIndex() == 1 ? &R::Tm : &R::dT;
    std::vector<Plot> plots;
    for (const auto& r : results_) {
        // A step without the x value or the figure is left out; one without u is kept with bar 0.
        if (!(r.*x).has_value() || !(r.*choice.figure).has_value()) continue;
        // Example: u 0.05 gives a half-length of 0.1.
        const double bar = (r.*choice.u).has_value() ? kCoverage * *(r.*choice.u).value : 0.0;
        plots.push_back({*(r.*x).value, *(r.*choice.figure).value, bar});
    }
    // Stable, by x only: steps at equal x keep their arrival order, so Plotted and ErrorBars stay
    // aligned with the points.
    std::stable_sort(plots.begin(), plots.end());
    return plots;
}

std::vector<std::pair<double, double>> CampaignDtChart::Plotted() const {
    std::vector<std::pair<double, double>> points;
    for (const Plot& p : Plots()) points.emplace_back(p.x, p.y);
    return points;
}

std::vector<double> CampaignDtChart::ErrorBars() const {
    std::vector<double> bars;
    for (const Plot& p : Plots()) bars.push_back(p.bar);
    return bars;
}

void CampaignDtChart::Redraw() {
    const auto plots = Plots();
    QList<QPointF> list;
    for (const Plot& p : plots) list.append(QPointF(p.x, p.y));
    line_->replace(list);
    dots_->replace(list);
    // One short vertical line per step: a line series cannot leave gaps between the bars.
    for (QLineSeries* bar : bars_) {
        chart_->removeSeries(bar);
        // removeSeries hands the series back to the caller, so it is deleted here; leaving it out
        // would leak one series per bar on each redraw.
        delete bar;
    }
    bars_.clear();
    for (const Plot& p : plots) {
        // A step with no uncertainty gets no bar.
        if (p.bar <= 0) continue;
        auto* bar = new QLineSeries;
        bar->append(p.x, p.y - p.bar);
        bar->append(p.x, p.y + p.bar);
        bar->setColor(line_->color());
        chart_->addSeries(bar);
        bar->attachAxis(axisX_);
        bar->attachAxis(axisY_);
        bars_.push_back(bar);
    }
    axisY_->setTitleText(cbFigure->currentText() + tr(" (bars: k = 2)"));
    axisX_->setTitleText(cbAxis->currentIndex() == 1 ? tr("Tm [\u00B0C]") : tr("dT [K]"));
    // With nothing to show, fixed ranges keep the axes from collapsing to zero width.
    if (plots.empty()) {
        recording::SetAxisRange(axisX_, 0, 100);
        recording::SetAxisRange(axisY_, 0, 1);
        return;
    }
    // x ends come from front and back because the plots are sorted; the y range takes in the bar
    // ends. Example: 5±1 and 8±0.5 give 4..8.5 before padding.
    double xl = plots.front().x, xh = plots.back().x, yl = plots.front().y - plots.front().bar, yh = yl;
    for (const Plot& p : plots) {
        yl = std::min(yl, p.y - p.bar);
        yh = std::max(yh, p.y + p.bar);
    }
    const auto [x0, x1] = Padded(xl, xh);
    const auto [y0, y1] = Padded(yl, yh);
    recording::SetAxisRange(axisX_, x0, x1);
    recording::SetAxisRange(axisY_, y0, y1);
}

}  // namespace kelvara::ui
