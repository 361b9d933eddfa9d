#pragma once
// The campaign's second chart: one of Uoc, Pmax, R, S, K and ZT against dT or against the mean
// temperature Tm, one point per step with its expanded uncertainty (k = 2) as an error bar, chosen
// in two lists above the chart. A step whose figure could not be computed is left out.
#include <QWidget>
#include <vector>

#include "measure/RunAnalysis.h"

class QChart;
class QChartView;
class QComboBox;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace kelvara::ui {

class CampaignDtChart : public QWidget {
    Q_OBJECT
public:
    explicit CampaignDtChart(QWidget* parent = nullptr);

    void AddResults(const measure::RunResults& results);
    void Clear();
    // The (dT or Tm, figure) pairs drawn for the chosen figure, in the order of the x values.
    std::vector<std::pair<double, double>> Plotted() const;
    // The half-lengths of their error bars (2u; 0 where a step has no u), in the same order.
    std::vector<double> ErrorBars() const;

    QComboBox* cbFigure = nullptr;
    QComboBox* cbAxis = nullptr;   // "against dT", "against Tm"
    QChartView* chartView = nullptr;

private:
    void Redraw();
    struct Plot {
        double x, y, bar;
        bool operator<(const Plot& other) const { return x < other.x; }
    };
    std::vector<Plot> Plots() const;

    std::vector<measure::RunResults> results_;
    QChart* chart_ = nullptr;
    QLineSeries* line_ = nullptr;
    QScatterSeries* dots_ = nullptr;
    std::vector<QLineSeries*> bars_;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};

}  // namespace kelvara::ui
