#pragma once
// Values under the mouse: over a chart view, the tracked series' point nearest the cursor (within
// a few pixels) shows its values in a tooltip, named and in the units of the axes it is drawn
// against, or in a text of its own (a run's maximum-power point). GUI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QChartView;
class QPoint;
class QXYSeries;

namespace kelvara::recording {

class ChartHover : public QObject {
    Q_OBJECT
public:
    static constexpr double kRadiusPx = 8;
    // The text for point `index` of a series.
    using Text = std::function<QString(const QXYSeries& series, int index)>;

    explicit ChartHover(QChartView* view);   // owned by the view

    // Without a text: the series' name over "x = value unit" and "y = value unit" from the
    // titles of the axes the series is attached to. A series that goes is forgotten by itself.
    // layer: where points of several series lie on one spot (a run's open-circuit point on its
    // power curve, its maximum-power marker), the one drawn on top should answer: each layer
    // counts as a pixel nearer.
    void Track(QXYSeries* series, Text text = {}, int layer = 0);
    // What the tooltip says with the cursor at `position` in the view's viewport; empty when no
    // tracked point is that close.
    QString TextAt(const QPoint& position) const;

    // The titles of the series' horizontal and vertical axes (empty without one).
    static QString AxisTitle(const QXYSeries& series, Qt::Orientation orientation);
    // The axes' text under `label` instead of the series' name (a run's power curve has none).
    static Text Labelled(const QString& label);
    // A run's maximum-power point, drawn as (voltage, power): Vmp, Imp and Pmax.
    static Text MaximumPower(const QString& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tracked {
        QPointer<QXYSeries> series;
        Text text;
        int layer = 0;
    };
    QChartView* view_;
    std::vector<Tracked> tracked_;
};

}  // namespace kelvara::recording
