/*
 * Shows in a tooltip the values of the tracked point nearest the mouse. The constructor turns on
 * mouse tracking and filters the viewport's events, so plain mouse moves reach eventFilter, which
 * asks TextAt for the text. TextAt maps each visible tracked series to pixels, takes its nearest
 * point within kRadiusPx and keeps the series with the lowest distance minus layer. The chosen
 * series' Text callback builds the string; the default and Labelled ones take quantities and units
 * from the axes' titles.
 */
#include "ui/recording/ChartHover.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QXYSeries>
#include <cmath>

#include "ui/recording/HoverText.h"

namespace kelvara::recording {
namespace {

AxisQuantity Quantity(const QXYSeries& series, Qt::Orientation orientation) {
    // The quantity is recognised from the axis title; without an axis of that orientation the
    // title is empty.
    return QuantityOfTitle(ChartHover::AxisTitle(series, orientation).toStdString());
}

QString AxesText(const QXYSeries& series, int index, const QString& label) {
    const QPointF p = series.at(index);
    return QString::fromStdString(PointHoverText(label.toStdString(), Quantity(series, Qt::Horizontal), p.x(),
                                                 Quantity(series, Qt::Vertical), p.y()));
}

}  // namespace

ChartHover::ChartHover(QChartView* view) : QObject(view), view_(view) {
    // Tracking on both view and viewport: without it, moves arrive only while a button is held.
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

QString ChartHover::AxisTitle(const QXYSeries& series, Qt::Orientation orientation) {
    // attachedAxes() only reads, but Qt declares it non-const.
    for (QAbstractAxis* axis : const_cast<QXYSeries&>(series).attachedAxes()) {
        // The first attached axis of that orientation gives the title.
        if (axis->orientation() == orientation) return axis->titleText();
    }
    return {};
}

void ChartHover::Track(QXYSeries* series, Text text, int layer) {
    // The default reads the series' name at hover time, so a later rename shows.
    if (!text) text = [](const QXYSeries& s, int index) { return AxesText(s, index, s.name()); };
    tracked_.push_back({series, std::move(text), layer});
}

ChartHover::Text ChartHover::Labelled(const QString& label) {
    return [label](const QXYSeries& s, int index) { return AxesText(s, index, label); };
}

ChartHover::Text ChartHover::MaximumPower(const QString& label) {
    return [label](const QXYSeries& s, int index) {
        const QPointF p = s.at(index);
        return QString::fromStdString(MppHoverText(label.toStdString(), Quantity(s, Qt::Horizontal), p.x(),
                                                   Quantity(s, Qt::Vertical), p.y()));
    };
}

QString ChartHover::TextAt(const QPoint& position) const {
    QChart* chart = view_->chart();
    if (!chart) return {};
    // Viewport to scene to chart coordinates, the space plotArea and mapToPosition use.
    const QPointF cursor = chart->mapFromScene(view_->mapToScene(position));
    // A cursor outside the plot shows nothing, even near a point.
    if (!chart->plotArea().contains(cursor)) return {};
    const Tracked* best = nullptr;
    int bestIndex = -1;
    double bestScore = 0;
    for (const Tracked& t : tracked_) {
        // The QPointer is null once the series is deleted; hidden and empty series are skipped
        // too.
        if (!t.series || !t.series->isVisible() || t.series->count() == 0) continue;
        std::vector<PlotPoint> pixels;
        pixels.reserve(static_cast<std::size_t>(t.series->count()));
        for (const QPointF& p : t.series->points()) {
            const QPointF at = chart->mapToPosition(p, t.series);
            pixels.push_back({at.x(), at.y()});
        }
        const auto nearest = NearestWithin(pixels, {cursor.x(), cursor.y()}, kRadiusPx);
        if (!nearest) continue;
        const PlotPoint& hit = pixels[*nearest];
        // Layer lowers the score: a layer-1 point 5 px away scores 4 and beats a layer-0 point 4.5
        // px away.
        const double score = std::hypot(hit.x - cursor.x(), hit.y - cursor.y()) - t.layer;
        // On equal scores the series tracked first answers.
        if (best && score >= bestScore) continue;
        best = &t;
        bestIndex = static_cast<int>(*nearest);
        bestScore = score;
    }
    return best ? best->text(*best->series, bestIndex) : QString();
}

bool ChartHover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // With a button held (a drag) the tooltip is left as it is.
        if (move->buttons() == Qt::NoButton) {
            const QString text = TextAt(move->position().toPoint());
            if (text.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(move->globalPosition().toPoint(), text, view_->viewport());
        }
    } else if (event->type() == QEvent::Leave) {
        QToolTip::hideText();
    }
    // Passes the event on, so the viewport still handles every mouse event itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvara::recording
