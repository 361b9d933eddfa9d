#pragma once
// The trends window: stacked plots on one time axis (temperatures with their setpoints, dT, heat
// flows, the electrical values, efficiency) over the run's history. Spans of 1 min, 10 min, 1 h and
// the whole run follow the newest line; dragging scrolls and the wheel zooms (both stop following
// until "Live"); the cursor line shows every value at the moment under the mouse. While following
// it repaints at most two and a half times a second, and no more often than a column's worth of time passes
// (a column is two pixels wide and holds the lowest and highest value of its time); the operator's
// scrolling, zooming and pointing repaint at once, coalesced to the screen's rate.
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "measure/TrendHistory.h"

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPItemStraightLine;
class QCPRange;
class QPushButton;
class QMouseEvent;

namespace kelvara::measure {
class TrendCollector;
}

namespace kelvara::ui {

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrendsWindow(const measure::TrendCollector& collector, QWidget* parent = nullptr);

    // The span followed; 0 is the whole run.
    void SetSpan(double seconds);
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Redraws now (tests and the screenshot call it; the timer does otherwise).
    void Refresh();
    // The cursor at a time on the axis (as the mouse does); returns the text it shows.
    QString CursorAt(double seconds);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildPlots();
    void OnMouseMove(QMouseEvent* event);
    void OnUserRange(const QCPRange& range);
    void ScheduleNext();
    std::size_t Columns() const;

    const measure::TrendCollector& collector_;
    QCustomPlot* plot_ = nullptr;
    std::vector<QCPAxisRect*> rects_;
    std::array<QCPGraph*, measure::kTrendChannels> graphs_{};
    std::vector<QCPItemStraightLine*> cursorLines_;
    QLabel* cursorText_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    std::vector<QPushButton*> spanButtons_;
    QTimer refreshTimer_;
    measure::TrendColumns view_;
    double span_ = 600;
    bool paused_ = false;     // operator paused, or scrolled/zoomed away from the newest line
    bool settingRange_ = false;
    double cursorTime_ = -1;
};

}  // namespace kelvara::ui
