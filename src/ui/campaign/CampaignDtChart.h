#pragma once
// The campaign's second chart: one of Uoc, Pmax, R, S and ZT against dT, one point per step,
// chosen in a list above the chart. A step whose figure could not be computed is left out.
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
    // The (dT, figure) pairs drawn for the chosen figure.
    std::vector<std::pair<double, double>> Plotted() const;

    QComboBox* cbFigure = nullptr;
    QChartView* chartView = nullptr;

private:
    void Redraw();

    std::vector<measure::RunResults> results_;
    QChart* chart_ = nullptr;
    QLineSeries* line_ = nullptr;
    QScatterSeries* dots_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};

}  // namespace kelvara::ui
