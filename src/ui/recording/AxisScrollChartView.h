#pragma once
// A chart view whose axes scroll when the operator drags along them: a drag that starts left of
// the plot area moves the vertical axis, one that starts below it moves the horizontal axis.
// The plotted content follows the mouse.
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

class AxisScrollChartView : public QChartView {
    Q_OBJECT
public:
    explicit AxisScrollChartView(QChart* chart, QWidget* parent = nullptr);

    // The axes that the two drags move (ChartTool1: vertical, ChartTool2: horizontal).
    void SetAxes(QValueAxis* horizontal, QValueAxis* vertical);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Horizontal, Vertical };
    Drag drag_ = Drag::None;
    QPointF last_;
    QValueAxis* horizontal_ = nullptr;
    QValueAxis* vertical_ = nullptr;
};

}  // namespace kelvara::recording
