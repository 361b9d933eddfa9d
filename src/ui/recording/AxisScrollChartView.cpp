#include "ui/recording/AxisScrollChartView.h"

#include <QMouseEvent>
#include <QValueAxis>

namespace kelvara::recording {

AxisRange ScrolledRange(AxisRange range, double pixels, double lengthPixels) {
    if (lengthPixels <= 0) return range;
    const double shift = pixels * (range.max - range.min) / lengthPixels;
    return {range.min - shift, range.max - shift};
}

AxisScrollChartView::AxisScrollChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {}

void AxisScrollChartView::SetAxes(QValueAxis* horizontal, QValueAxis* vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
}

void AxisScrollChartView::mousePressEvent(QMouseEvent* event) {
    const QRectF plot = chart()->plotArea();
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    drag_ = Drag::None;
    if (event->button() == Qt::LeftButton) {
        if (vertical_ && at.x() < plot.left() && at.y() >= plot.top() && at.y() <= plot.bottom()) {
            drag_ = Drag::Vertical;
        } else if (horizontal_ && at.y() > plot.bottom() && at.x() >= plot.left() && at.x() <= plot.right()) {
            drag_ = Drag::Horizontal;
        }
    }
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
    const QPointF delta = event->position() - last_;
    last_ = event->position();
    const QRectF plot = chart()->plotArea();
    if (drag_ == Drag::Horizontal) {
        const AxisRange r = ScrolledRange({horizontal_->min(), horizontal_->max()}, delta.x(), plot.width());
        horizontal_->setRange(r.min, r.max);
    } else {
        // Screen y grows downwards, values grow upwards.
        const AxisRange r = ScrolledRange({vertical_->min(), vertical_->max()}, -delta.y(), plot.height());
        vertical_->setRange(r.min, r.max);
    }
    event->accept();
}

void AxisScrollChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    drag_ = Drag::None;
    event->accept();
}

}  // namespace kelvara::recording
