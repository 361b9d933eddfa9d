// The chart window with characterized runs: overlaid series and fits, the power axis, the results
// table and its copy, axes that follow the data until the operator moves them, and Clear.
#include "RecordingFixture.h"

#include <gmock/gmock.h>

#include <QClipboard>
#include <QComboBox>
#include <QChart>
#include <QDir>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolButton>
#include <QValueAxis>
#include <QWheelEvent>
#include <set>

#include "RunFixtures.h"
#include "ui/campaign/CampaignPanel.h"
#include "ui/recording/AxisScrollChartView.h"
#include "ui/recording/RunsPanel.h"

namespace kelvara::test {
namespace {

// Adds helpers for finding the chart window's axes, series and legend labels after runs are added.
class ChartRuns : public RecordingWindows {
protected:
    // Three modules' worth of runs, as a session at rising temperature differences gives them.
    void AddThreeRuns() {
        struct Module {
            double uoc, r, isc;
            float tHot, tCold;
        };
        // The legend labels follow from tHot − tCold: 62 − 25 = 37.0 K, 100 − 25.2 = 74.8 K, 135 −
        // 25 = 110.0 K.
        const Module modules[] = {{1.95, 2.3, 0.85, 62.0f, 25.0f}, {3.90, 2.5, 1.56, 100.0f, 25.2f}, {5.60, 2.7, 2.07, 135.0f, 25.0f}};
        for (const Module& m : modules) {
            const measure::SweepRun run = LineRun(measure::Source::Gen, m.uoc, m.r, m.isc, 10, m.tHot, m.tCold);
            chart->AddRun(run, LineResults(run, m.uoc, m.r, m.tHot, m.tCold));
        }
    }
    // Returns the first axis with exactly this alignment. Returns nullptr if there is none, or if
    // that axis is not a value axis.
    QValueAxis* Axis(Qt::Alignment side) const {
        const QList<QAbstractAxis*> axes = chart->Chart1->chart()->axes();
        for (QAbstractAxis* axis : axes) {
            if (axis->alignment() == side) return qobject_cast<QValueAxis*>(axis);
        }
        return nullptr;
    }
    // Looks a series up by objectName and casts it to the requested type. A wrong type gives
    // nullptr, as a missing name does.
    template <typename Series>
    Series* Find(const QString& name) const {
        for (QAbstractSeries* series : chart->Chart1->chart()->series()) {
            if (series->objectName() == name) return qobject_cast<Series*>(series);
        }
        return nullptr;
    }
    // Only visible markers are collected, in the legend's own order, so hidden diagram series do
    // not appear.
    std::vector<QString> LegendTexts() const {
        std::vector<QString> texts;
        for (QLegendMarker* marker : chart->Chart1->chart()->legend()->markers()) {
            if (marker->isVisible()) texts.push_back(marker->label());
        }
        return texts;
    }
};

// A single diagram point plotted by Add is not a run, so none of the run-only parts appear.
TEST_F(ChartRuns, WithoutRunsTheWindowShowsNeitherLegendNorPowerAxisNorTable) {
    chart->SelectSource(0);
    main->Session()->Device().Values.UGen = 1.0f;
    main->Session()->Device().Values.IGen = 0.2f;
    // Add reads the GEN values just set on the device.
    chart->btAddPoint->click();
    EXPECT_FALSE(chart->Chart1->chart()->legend()->isVisible());
    EXPECT_FALSE(chart->PowerAxis->isVisible());
    EXPECT_FALSE(chart->pnRuns->isVisibleTo(chart.get()));
}

TEST_F(ChartRuns, ASweepsPointsFromTheLoadOffStartTheCurrentAxisAtZero) {
    // Ten points, from 4.0 V at 0 mA down to 0.4 V at 1800 mA.
    for (int step = 0; step < 10; ++step) chart->AddPoint({4.0 - 0.4 * step, 200.0 * step});
    QValueAxis* current = Axis(Qt::AlignLeft);
    ASSERT_TRUE(current);
    EXPECT_DOUBLE_EQ(current->min(), 0.0);
    // The top of the current axis is at least the highest current and leaves at most about 11 %
    // headroom.
    EXPECT_GE(current->max(), 1800.0);
    EXPECT_LE(current->max(), 2000.0);
    // Voltages are all positive, so the voltage axis does not reach below zero either.
    EXPECT_GE(Axis(Qt::AlignBottom)->min(), 0.0);
}

TEST_F(ChartRuns, EachRunIsDrawnInItsOwnColourWithItsFitAndPowerCurve) {
    chart->resize(900, 600);
    chart->show();
    AddThreeRuns();
    // The predicate never holds, so this just runs the event loop until its limit, giving the
    // chart time to lay out.
    ProcessEventsUntil([] { return false; }, 50);

    EXPECT_EQ(LegendTexts(), (std::vector<QString>{"GEN, dT 37.0 K", "GEN, dT 74.8 K", "GEN, dT 110.0 K"}));
    EXPECT_TRUE(chart->Chart1->chart()->legend()->isVisible());
    EXPECT_TRUE(chart->PowerAxis->isVisible());
    EXPECT_TRUE(chart->pnRuns->isVisibleTo(chart.get()));

    // Collects each run's colour; three distinct entries prove no two runs share one.
    std::set<QRgb> colours;
    for (int run = 1; run <= 3; ++run) {
        auto* points = Find<QScatterSeries>(QStringLiteral("Run%1Points").arg(run));
        auto* fit = Find<QLineSeries>(QStringLiteral("Run%1Fit").arg(run));
        auto* power = Find<QLineSeries>(QStringLiteral("Run%1Power").arg(run));
        auto* mpp = Find<QScatterSeries>(QStringLiteral("Run%1Mpp").arg(run));
        ASSERT_TRUE(points && fit && power && mpp) << run;
        EXPECT_EQ(points->count(), 10);
        // The fit is a straight line, drawn from two points. The power curve has one point per
        // measured point.
        EXPECT_EQ(fit->count(), 2);
        EXPECT_EQ(power->count(), 10);
        EXPECT_EQ(mpp->count(), 1);
        // The fit and the curves share the run's colour; power and its peak are on the power axis.
        EXPECT_EQ(fit->color(), points->color());
        EXPECT_EQ(power->color(), points->color());
        EXPECT_TRUE(power->attachedAxes().contains(chart->PowerAxis));
        EXPECT_TRUE(mpp->attachedAxes().contains(chart->PowerAxis));
        // The I-V points stay on the current axis; only power-valued series use the power axis.
        EXPECT_FALSE(points->attachedAxes().contains(chart->PowerAxis));
        colours.insert(points->color().rgb());
    }
    EXPECT_EQ(colours.size(), 3u);
    // The diagram's own series keep their places and stay out of the legend.
    EXPECT_EQ(chart->SeriesT1->count(), 0);
    // Clear is enabled by runs alone, even though the diagram series hold no points.
    EXPECT_TRUE(chart->btClear->isEnabled());
}

TEST_F(ChartRuns, TheTableListsEveryRunAndCopiesTheSelectionAsText) {
    AddThreeRuns();
    kelvara::recording::RunsTableView* table = chart->pnRuns->Table();
    // One row per run added.
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Run"));
    // Row 1, column 1 is the second run's dT, as shown in its legend label.
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), QStringLiteral("74.8"));

    table->selectRow(2);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C is sent straight to the table, which puts the selected rows on the clipboard as
    // tab-separated text.
    QApplication::sendEvent(table, &copy);
    // Splitting with SkipEmptyParts drops the empty piece after the final newline, leaving header
    // and selected row.
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Run\tdT [K]\t")));
    // The third module's row: its label, then dT 110.0, tHot 135.0, tCold 25.0 and Uoc 5.600.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("GEN, dT 110.0 K\t110.0\t135.0\t25.0\t5.600\t")));

    table->clearSelection();
    chart->pnRuns->CopyButton()->click();   // nothing selected: every run
    // With nothing selected, the header plus three rows are copied, each ending in a newline: four
    // in all.
    EXPECT_EQ(QApplication::clipboard()->text().count('\n'), 4);
}

TEST_F(ChartRuns, AnAbsentFigureIsAnEmptyCellWithItsReason) {
    const measure::SweepRun run = LineRun(measure::Source::Load, 0.02, 2.0, 0.01, 2, 25.0f, 25.0f);
    measure::RunResults results = LineResults(run, 0.02, 2.0, 25.0, 25.0);
    // A Missing figure carries a reason instead of a value. The label then reads "dT n/a", and the
    // cell is empty with the reason as its tooltip.
    results.dT = Missing("dT < 1 K");
    results.S = Missing("dT < 1 K");
    // A present but NaN value must also not surface as "nan" text in any column.
    results.ZT = Value(std::numeric_limits<double>::quiet_NaN());
    chart->AddRun(run, results);
    QAbstractItemModel* model = chart->pnRuns->Table()->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("LOAD, dT n/a"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QString());
    EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("dT < 1 K"));
    // Checks every column of the row, not only the ones set to Missing or NaN.
    for (int column = 0; column < model->columnCount(); ++column) {
        EXPECT_FALSE(model->index(0, column).data().toString().contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    }
}

TEST_F(ChartRuns, AxesFollowTheDataUntilTheOperatorZoomsAndFitToDataRestoresThat) {
    chart->resize(900, 600);
    chart->show();
    AddThreeRuns();
    QValueAxis* current = Axis(Qt::AlignLeft);
    QValueAxis* voltage = Axis(Qt::AlignBottom);
    ASSERT_TRUE(current && voltage);
    // The sweeps start at the load off: the current axis starts at 0 mA, not far below.
    EXPECT_DOUBLE_EQ(current->min(), 0.0);
    EXPECT_GE(current->max(), 0.9 * 2070);
    EXPECT_LE(current->max(), 1.1 * 0.9 * 2070);
    EXPECT_GE(chart->PowerAxis->min(), 0.0);
    // That is the largest module's maximum power.
    EXPECT_GE(chart->PowerAxis->max(), 2900.0);   // 5.6^2 / (4 * 2.7) W, in mW
    EXPECT_TRUE(chart->AxesFollowData());
    ProcessEventsUntil([] { return false; }, 50);

    // A wheel turn over the plot zooms in about the pointer; new data then leave the axes alone.
    const QRectF plot = chart->Chart1->chart()->plotArea();
    // The plot area's centre, mapped from chart coordinates into the viewport where wheel events
    // arrive.
    const QPointF at = chart->Chart1->mapFromScene(chart->Chart1->chart()->mapToScene(plot.center()));
    // An angle delta of +120 is one wheel notch forward, which zooms in.
    QWheelEvent wheel(at, chart->Chart1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->Chart1->viewport(), &wheel);
    EXPECT_FALSE(chart->AxesFollowData());
    const double zoomedMax = current->max();
    // The zoomed span is narrower than the span the data gave.
    EXPECT_LT(zoomedMax - current->min(), 0.9 * 0.9 * 2070 * 1.1);
    const measure::SweepRun big = LineRun(measure::Source::Gen, 8.0, 2.0, 4.0, 5, 160.0f, 25.0f);
    chart->AddRun(big, LineResults(big, 8.0, 2.0, 160, 25));
    // With following off, even a run that exceeds the current range leaves the zoomed axis
    // unchanged.
    EXPECT_DOUBLE_EQ(current->max(), zoomedMax);

    // Fit to data turns following back on and refits every axis to all runs, the big one included.
    chart->pnRuns->FitButton()->click();
    EXPECT_TRUE(chart->AxesFollowData());
    EXPECT_GE(current->max(), 3600.0);
    EXPECT_GE(voltage->max(), 8.0);
    EXPECT_DOUBLE_EQ(current->min(), 0.0);
}

TEST_F(ChartRuns, ClearRemovesTheRunsAndANewSweepKeepsThem) {
    AddThreeRuns();
    // Counts the series that the three runs add on top of the diagram's own.
    const int seriesWithRuns = static_cast<int>(chart->Chart1->chart()->series().size());

    // A sweep starting empties the diagram's points; the runs stay and Clear stays available.
    chart->SelectSource(0);
    main->Session()->Device().Values.UGen = 1.0f;
    chart->btAddPoint->click();
    // Emptying SeriesT1 is what a sweep starting does to the diagram. Only its points go; no run
    // series is removed.
    chart->SeriesT1->clear();
    EXPECT_EQ(static_cast<int>(chart->Chart1->chart()->series().size()), seriesWithRuns);
    EXPECT_TRUE(chart->btClear->isEnabled());

    chart->btClear->click();
    // Only the diagram's three fixed series remain after Clear.
    EXPECT_EQ(chart->Chart1->chart()->series().size(), 3);   // SeriesElemer, SeriesT1, Series1
    EXPECT_TRUE(chart->Runs().empty());
    EXPECT_EQ(chart->pnRuns->Table()->model()->rowCount(), 0);
    EXPECT_FALSE(chart->pnRuns->isVisibleTo(chart.get()));
    EXPECT_FALSE(chart->PowerAxis->isVisible());
    EXPECT_FALSE(chart->btClear->isEnabled());
    // The source list is reset to no selection, as Clear always does.
    EXPECT_EQ(chart->cbSource->currentIndex(), -1);
}

TEST_F(ChartRuns, ACampaignTakesTheEarlierDiagramsPointsAwayWithItsRuns) {
    chart->SelectSource(0);
    main->Session()->Device().Values.UGen = 1.0f;
    main->Session()->Device().Values.IGen = 0.2f;
    // A diagram point exists before the campaign loads, so the test can check it is removed.
    chart->btAddPoint->click();
    AddThreeRuns();
    const QString folder = FilePath(QStringLiteral("campaign"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(chart->ExportSession(folder));
    // The campaign panel is a child widget of the chart window.
    auto* panel = chart->findChild<ui::CampaignPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->LoadFrom(folder));   // the campaign's runs replace what was shown
    // The earlier diagram point is gone and only the campaign's three runs remain.
    EXPECT_EQ(chart->SeriesT1->count(), 0);
    EXPECT_EQ(chart->Runs().size(), 3u);
    // Every point left on the chart belongs to a run the legend names.
    for (QAbstractSeries* series : chart->Chart1->chart()->series()) {
        auto* scatter = qobject_cast<QScatterSeries*>(series);
        // Skips empty series, non-scatter series and the maximum-power markers; every other
        // scatter series must carry a legend name.
        if (!scatter || scatter->count() == 0 || series->objectName().endsWith(QLatin1String("Mpp"))) continue;
        EXPECT_FALSE(series->name().isEmpty()) << series->objectName().toStdString();
    }
}

TEST_F(ChartRuns, AStoppedRunIsMarkedIncomplete) {
    const measure::SweepRun stopped = LineRun(measure::Source::Gen, 3.9, 2.5, 1.56, 4, 100.0f, 25.0f);
    // The extra arguments mark the run as stopped and give 10 planned points, of which the run
    // holds 4.
    chart->AddRun(stopped, LineResults(stopped, 3.9, 2.5, 100.0, 25.0), true, 10);
    const measure::SweepRun whole = LineRun(measure::Source::Gen, 3.9, 2.5, 1.56, 10, 100.0f, 25.0f);
    chart->AddRun(whole, LineResults(whole, 3.9, 2.5, 100.0, 25.0));
    const auto& first = chart->pnRuns->Model()->Row(0);
    const auto& second = chart->pnRuns->Model()->Row(1);
    // The first cell is the run label and the last holds the status; only the stopped run gets the
    // suffix and "incomplete".
    EXPECT_THAT(first.front().text, ::testing::EndsWith(" (stopped at 4 of 10 points)"));
    EXPECT_THAT(first.back().text, ::testing::StartsWith("incomplete"));
    EXPECT_THAT(second.front().text, ::testing::Not(::testing::HasSubstr("stopped")));
    EXPECT_THAT(second.back().text, ::testing::Not(::testing::HasSubstr("incomplete")));
    // The legend shows each run's points series by its name.
    auto* stoppedPoints = Find<QScatterSeries>(QStringLiteral("Run1Points"));
    auto* wholePoints = Find<QScatterSeries>(QStringLiteral("Run2Points"));
    ASSERT_TRUE(stoppedPoints && wholePoints);
    EXPECT_TRUE(stoppedPoints->name().endsWith(QLatin1String("(stopped at 4 of 10 points)")))
        << stoppedPoints->name().toStdString();
    EXPECT_FALSE(wholePoints->name().contains(QLatin1String("stopped")));
}

TEST_F(ChartRuns, LoadingADiagramReplacesTheRuns) {
    chart->SelectSource(0);
    main->Session()->Device().Values.UGen = 2.0f;
    main->Session()->Device().Values.IGen = 0.5f;
    chart->btAddPoint->click();
    const QString name = FilePath(QStringLiteral("one.vtxt"));
    // Saves the one-point diagram before the runs are added, so loading it can be checked against
    // both.
    ASSERT_TRUE(chart->SaveDiagram(name));
    AddThreeRuns();
    // Loading a diagram drops every run, and with them the table, and restores the saved point.
    ASSERT_TRUE(chart->LoadDiagram(name));
    EXPECT_TRUE(chart->Runs().empty());
    EXPECT_EQ(chart->SeriesT1->count(), 1);
    EXPECT_FALSE(chart->pnRuns->isVisibleTo(chart.get()));
}

}  // namespace
}  // namespace kelvara::test

namespace kelvara::test {
namespace {

// ZoomedRange scales the span by factor while keeping the value at fraction anchor of the axis
// fixed.
TEST(AxisZoom, ThePointUnderTheMouseStaysWhereItIs) {
    using recording::ZoomedRange;
    struct Case {
        double factor, anchor, min, max;
    };
    // On [0, 10]: factor 0.5 at anchor 0.5 keeps 5 fixed with span 5, giving 2.5..7.5. Factor 2 at
    // anchor 1 keeps 10 fixed with span 20, giving −10..10.
    const Case cases[] = {
        {0.5, 0.5, 2.5, 7.5},    // in, about the middle
        {0.5, 0.0, 0.0, 5.0},    // in, about the lower end
        {2.0, 1.0, -10.0, 10.0}, // out, about the upper end
        {0.0, 0.5, 0.0, 10.0},   // a factor that would collapse the axis changes nothing
    };
    for (const Case& c : cases) {
        // Every case starts from the same range, [0, 10].
        const recording::AxisRange r = ZoomedRange({0.0, 10.0}, c.factor, c.anchor);
        EXPECT_DOUBLE_EQ(r.min, c.min) << c.factor << " @ " << c.anchor;
        EXPECT_DOUBLE_EQ(r.max, c.max) << c.factor << " @ " << c.anchor;
    }
}

}  // namespace
}  // namespace kelvara::test
