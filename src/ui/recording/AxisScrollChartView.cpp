/*
 * Turns mouse drags and wheel turns on a chart view into new axis ranges. Region sorts a point in
 * chart coordinates into left of, right of or below the plot area; a left press there fixes the
 * drag kind, each move shifts that axis by its pixel delta through ScrolledRange, and release ends
 * the drag. The wheel scales about the pointer through ZoomedRange. Every new range goes through
 * SetAxisRange, and each operator change emits AxesMovedByOperator. Drags and zooms act only on
 * axes handed to SetAxes; null ones are skipped.
 */
#include "ui/recording/AxisScrollChartView.h"

#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/recording/AxisFit.h"

namespace kelvara::recording {

AxisRange ScrolledRange(AxisRange range, double pixels, double lengthPixels) {
    // A zero or negative axis length leaves the range as it is instead of dividing by zero.
    if (lengthPixels <= 0) return range;
    // Pixels become values at span per pixel: range 0..10 dragged 50 px along a 500 px axis shifts
    // by 1 to -1..9, so the content follows the mouse.
    const double shift = pixels * (range.max - range.min) / lengthPixels;
    return {range.min - shift, range.max - shift};
}

AxisRange ZoomedRange(AxisRange range, double factor, double anchor) {
    // A zero, negative, NaN or infinite factor leaves the range unchanged.
    if (!(factor > 0) || !std::isfinite(factor)) return range;
    const double span = range.max - range.min;
    const double at = range.min + anchor * span;
    // The anchored value keeps its share of the span: 0..10, factor 0.8, anchor 0.5 gives at = 5,
    // min = 5 - 4 = 1, range 1..9.
    const double min = at - anchor * span * factor;
    return {min, min + span * factor};
}

void SetAxisRange(QValueAxis* axis, double min, double max) {
    // A non-finite, empty or reversed range is ignored and the axis keeps its old one.
    if (!std::isfinite(min) || !std::isfinite(max) || !(max > min)) return;
    int decimals = 1;
    const double step = TickStep(max - min, decimals);
    if (axis->tickInterval() < step) axis->setTickInterval(step);
    axis->setRange(min, max);
    // Anchor 0 puts ticks on whole multiples of the step rather than at the range's start.
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // For example decimals 2 gives the label format "%.2f".
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

AxisScrollChartView::AxisScrollChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {}

void AxisScrollChartView::SetAxes(QValueAxis* horizontal, QValueAxis* vertical, QValueAxis* right) {
    horizontal_ = horizontal;
    vertical_ = vertical;
    right_ = right;
}

// Which axis a press or a wheel turn at `at` (chart coordinates) is about; None inside the plot.
AxisScrollChartView::Drag AxisScrollChartView::Region(QPointF at) const {
    const QRectF plot = chart()->plotArea();
    // Only points level with the plot count as beside it, so the corners outside the plot answer
    // None.
    const bool besidePlot = at.y() >= plot.top() && at.y() <= plot.bottom();
    if (vertical_ && at.x() < plot.left() && besidePlot) return Drag::Vertical;
    if (right_ && right_->isVisible() && at.x() > plot.right() && besidePlot) return Drag::Right;
    if (horizontal_ && at.y() > plot.bottom() && at.x() >= plot.left() && at.x() <= plot.right()) {
        return Drag::Horizontal;
    }
    return Drag::None;
}

void AxisScrollChartView::mousePressEvent(QMouseEvent* event) {
    // The viewport position goes through scene to chart coordinates, the ones plotArea is given
    // in.
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    // Only a left press on an axis starts a drag; other buttons and presses inside the plot go to
    // QChartView.
    drag_ = event->button() == Qt::LeftButton ? Region(at) : Drag::None;
    if (drag_ == Drag::None) {
        QChartView::mousePressEvent(event);
        return;
    }
    last_ = event->position();
    event->accept();
}

void AxisScrollChartView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        QChartView::mouseMoveEvent(event);
        return;
    }
    // The delta is taken from the previous move, so each move shifts by its own increment.
    const QPointF delta = event->position() - last_;
    last_ = event->position();
    const QRectF plot = chart()->plotArea();
    if (drag_ == Drag::Horizontal) {
        const AxisRange r = ScrolledRange({horizontal_->min(), horizontal_->max()}, delta.x(), plot.width());
        SetAxisRange(horizontal_, r.min, r.max);
    } else {
        // Screen y grows downwards, values grow upwards.
        QValueAxis* axis = drag_ == Drag::Right ? right_ : vertical_;
        const AxisRange r = ScrolledRange({axis->min(), axis->max()}, -delta.y(), plot.height());
        SetAxisRange(axis, r.min, r.max);
    }
    event->accept();
    Q_EMIT AxesMovedByOperator();
}

void AxisScrollChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    drag_ = Drag::None;
    event->accept();
}

void AxisScrollChartView::wheelEvent(QWheelEvent* event) {
    // One usual wheel notch is 120 units; finer devices give fractions of a notch.
    const double notches = event->angleDelta().y() / 120.0;
    // A purely horizontal wheel turn is left to QChartView.
    if (notches == 0) {
        QChartView::wheelEvent(event);
        return;
    }
    // One notch away gives 0.8 (span shrinks), one notch towards gives 1.25.
    const double factor = std::pow(0.8, notches);   // away from the operator zooms in
    const QRectF plot = chart()->plotArea();
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    const double alongX = plot.width() > 0 ? (at.x() - plot.left()) / plot.width() : 0.5;
    // Measured from the bottom because values grow upwards; a zero-size plot anchors at the
    // middle.
    const double alongY = plot.height() > 0 ? (plot.bottom() - at.y()) / plot.height() : 0.5;
    auto zoom = [factor](QValueAxis* axis, double anchor) {
        if (!axis) return;
        // The clamp keeps the anchor inside the range when the pointer is beyond the plot's ends
        // on an axis.
        const AxisRange r = ZoomedRange({axis->min(), axis->max()}, factor, std::clamp(anchor, 0.0, 1.0));
        SetAxisRange(axis, r.min, r.max);
    };
    switch (Region(at)) {
    case Drag::Horizontal: zoom(horizontal_, alongX); break;
    case Drag::Vertical: zoom(vertical_, alongY); break;
    case Drag::Right: zoom(right_, alongY); break;
    case Drag::None:
        // Outside the plot and off every axis region (a corner, the title) the wheel goes to
        // QChartView.
        if (!plot.contains(at)) {
            QChartView::wheelEvent(event);
            return;
        }
        zoom(horizontal_, alongX);
        zoom(vertical_, alongY);
        if (right_ && right_->isVisible()) zoom(right_, alongY);
        break;
    }
    event->accept();
    Q_EMIT AxesMovedByOperator();
}

}  // namespace kelvara::recording
