#pragma once
// A chart view whose axes scroll when the operator drags along them: a drag that starts left of
// the plot area moves the vertical axis, one that starts below it moves the horizontal axis, one
// right of it the second vertical axis when there is one. The plotted content follows the mouse.
// The mouse wheel zooms about the pointer: over the plot every axis, over an axis that axis.
#include <QChartView>
#include <QPointF>

class QValueAxis;

namespace kelvara::recording {

// The range of an axis after a drag of `pixels` along an axis drawn `lengthPixels` long. For the
// horizontal axis pass the rightward movement, for the vertical one the upward movement.
struct AxisRange {
    double min = 0, max = 0;
};
AxisRange ScrolledRange(AxisRange range, double pixels, double lengthPixels);
// A range scaled by `factor` (below 1 zooms in) about the point at `anchor` (0 = min, 1 = max),
// which stays where it is on the screen.
AxisRange ZoomedRange(AxisRange range, double factor, double anchor);

// Sets the axis to [min, max] with ticks at round multiples of a step that suits the new span.
// The step changes before the range when the span grows, so that the axis never lays out
// thousands of ticks on the way.
void SetAxisRange(QValueAxis* axis, double min, double max);

class AxisScrollChartView : public QChartView {
    Q_OBJECT
public:
    explicit AxisScrollChartView(QChart* chart, QWidget* parent = nullptr);

    // The axes that the two drags move (ChartTool1: vertical, ChartTool2: horizontal), and the
    // optional second vertical axis on the right.
    void SetAxes(QValueAxis* horizontal, QValueAxis* vertical, QValueAxis* right = nullptr);

Q_SIGNALS:
    // The operator moved or zoomed an axis (not emitted for changes the program makes).
    void AxesMovedByOperator();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { None, Horizontal, Vertical, Right };
    Drag Region(QPointF at) const;
    Drag drag_ = Drag::None;
    QPointF last_;
    QValueAxis* horizontal_ = nullptr;
    QValueAxis* vertical_ = nullptr;
    QValueAxis* right_ = nullptr;
};

}  // namespace kelvara::recording
