#include "ui/campaign/CampaignDtChart.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/recording/AxisScrollChartView.h"

namespace kelvara::ui {
namespace {

struct FigureChoice {
    const char* title;
    measure::Figure measure::RunResults::*figure;
};

const FigureChoice kFigures[] = {
    {"Uoc, V", &measure::RunResults::Uoc}, {"Pmax, W", &measure::RunResults::Pmax},
    {"R, ohm", &measure::RunResults::R},   {"S, V/K", &measure::RunResults::S},
    {"ZT", &measure::RunResults::ZT},
};

// A range a little wider than the values, never reaching far below them.
std::pair<double, double> Padded(double low, double high) {
    const double span = high - low;
    const double pad = span > 0 ? span * 0.08 : std::max(std::abs(high) * 0.1, 1e-6);
    return {low - pad, high + pad};
}

}  // namespace

CampaignDtChart::CampaignDtChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CampaignDtChart"));
    cbFigure = new QComboBox(this);
    cbFigure->setObjectName(QStringLiteral("cbFigure"));
    for (const auto& f : kFigures) cbFigure->addItem(QString::fromUtf8(f.title));

    chart_ = new QChart;
    chart_->legend()->hide();
    line_ = new QLineSeries;
    dots_ = new QScatterSeries;
    dots_->setMarkerSize(9);
    chart_->addSeries(line_);
    chart_->addSeries(dots_);
    dots_->setColor(line_->color());
    dots_->setBorderColor(line_->color());
    axisX_ = new QValueAxis;
    axisX_->setTitleText(tr("dT, K"));
    axisY_ = new QValueAxis;
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // Ticks at round values, as on the I-V chart, wherever the padded range happens to begin.
    for (QValueAxis* axis : {axisX_, axisY_}) axis->setTickType(QValueAxis::TicksDynamic);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(line_), static_cast<QAbstractSeries*>(dots_)}) {
        s->attachAxis(axisX_);
        s->attachAxis(axisY_);
    }
    chartView = new QChartView(chart_, this);
    chartView->setObjectName(QStringLiteral("chartDt"));
    chartView->setRenderHint(QPainter::Antialiasing);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbFigure);
    layout->addWidget(chartView, 1);
    connect(cbFigure, &QComboBox::currentIndexChanged, this, &CampaignDtChart::Redraw);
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

std::vector<std::pair<double, double>> CampaignDtChart::Plotted() const {
    const auto member = kFigures[std::clamp(cbFigure->currentIndex(), 0, 4)].figure;
    std::vector<std::pair<double, double>> points;
    for (const auto& r : results_)
        if (r.dT.has_value() && (r.*member).has_value()) points.emplace_back(*r.dT.value, *(r.*member).value);
    std::sort(points.begin(), points.end());
    return points;
}

void CampaignDtChart::Redraw() {
    const auto points = Plotted();
    QList<QPointF> list;
    for (const auto& [x, y] : points) list.append(QPointF(x, y));
    line_->replace(list);
    dots_->replace(list);
    axisY_->setTitleText(cbFigure->currentText());
    if (points.empty()) {
        recording::SetAxisRange(axisX_, 0, 100);
        recording::SetAxisRange(axisY_, 0, 1);
        return;
    }
    double xl = points.front().first, xh = points.back().first, yl = points.front().second, yh = yl;
    for (const auto& p : points) {
        yl = std::min(yl, p.second);
        yh = std::max(yh, p.second);
    }
    const auto [x0, x1] = Padded(xl, xh);
    const auto [y0, y1] = Padded(yl, yh);
    recording::SetAxisRange(axisX_, x0, x1);
    recording::SetAxisRange(axisY_, y0, y1);
}

}  // namespace kelvara::ui
