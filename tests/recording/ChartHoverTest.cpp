// Values under the mouse: the nearest plotted point within a few pixels, its values named and in
// the axes' units, and a run's maximum-power point with Vmp, Imp and Pmax.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QScatterSeries>
#include <cmath>

#include "RunFixtures.h"
#include "ui/campaign/CampaignDtChart.h"
#include "ui/recording/AxisScrollChartView.h"
#include "ui/recording/ChartHover.h"
#include "ui/recording/HoverText.h"
#include "ui/uChartTessel.h"

namespace kelvara::recording {
namespace {

// NearestWithin returns the index of the closest point whose distance from the cursor, in both
// axes together, is at most the radius, or nullopt when none is that close; each case is checked
// with its label streamed so a failure names the case.
TEST(HoverText, NearestPointWithinTheRadius) {
    // The NaN point at index 2 still counts towards the indices, so (15, 18) stays index 3. For
    // cursor (16, 16) the distances are about 8.49 to (10, 10), 7.21 to (20, 10) and 2.24 to (15,
    // 18).
    const std::vector<PlotPoint> points = {{10, 10}, {20, 10}, {NAN, 10}, {15, 18}};
    struct Case {
        const char* what;
        std::vector<PlotPoint> points;
        PlotPoint cursor;
        double radius;
        std::optional<std::size_t> nearest;
    } cases[] = {
        {"no points", {}, {0, 0}, 8, std::nullopt},
        {"on a point", points, {20, 10}, 8, 1u},
        {"nearest of several", points, {16, 16}, 8, 3u},
        {"both axes count", {{0, 0}, {3, 20}}, {3, 0}, 8, 0u},
        {"the radius itself is close enough", {{0, 0}}, {8, 0}, 8, 0u},
        {"farther than the radius", points, {40, 40}, 8, std::nullopt},
        {"equals: the first", {{0, 0}, {10, 0}}, {5, 0}, 8, 0u},
        {"a point that is not a number is never hit", {{NAN, NAN}}, {0, 0}, 8, std::nullopt},
    };
    // The radius is inclusive: a point exactly 8 away is hit. When two points are equally far (5
    // each from cursor (5, 0)), the lower index wins.
    for (const Case& c : cases) EXPECT_EQ(NearestWithin(c.points, c.cursor, c.radius), c.nearest) << c.what;
}

// QuantityOfTitle takes the name before the bracket and the unit inside it, and ignores whatever
// follows the closing bracket. A title without brackets gives an empty unit, and an empty title
// gives both parts empty.
TEST(HoverText, QuantityFromAxisTitle) {
    struct Case {
        std::string title;
        AxisQuantity quantity;
    } cases[] = {
        {"U [V]", {"U", "V"}},
        {"P [mW]   (dashed, \u25C6 maximum)", {"P", "mW"}},
        {"Pmax [W] (bars: k = 2)", {"Pmax", "W"}},
        {"ZT (bars: k = 2)", {"ZT", ""}},
        {"Tm [\u00B0C]", {"Tm", "\u00B0C"}},
        {"", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(QuantityOfTitle(c.title), c.quantity) << c.title;
}

// A non-empty label becomes the first line. Each value is then written as "name = value unit",
// with no trailing space when the unit is empty.
TEST(HoverText, PointAndMaximumPowerTexts) {
    const AxisQuantity u{"U", "V"}, i{"I", "mA"}, pmW{"P", "mW"}, pW{"P", "W"};
    // 1.23456 is shortened to 1.235, while 45.6 and 0.75 keep their digits.
    EXPECT_EQ(PointHoverText("GEN, dT 60.0 K", u, 1.23456, i, 45.6), "GEN, dT 60.0 K\nU = 1.235 V\nI = 45.6 mA");
    // Negative zero prints as plain 0, and a NaN value prints as an em dash with no unit.
    EXPECT_EQ(PointHoverText("", u, -0.0, i, NAN), "U = 0 V\nI = \u2014");
    EXPECT_EQ(PointHoverText("", {"ZT", ""}, 0.75, {"dT", "K"}, 60), "ZT = 0.75\ndT = 60 K");

    // Imp is the power over the voltage, in the current unit that goes with the power's.
    EXPECT_EQ(MppHoverText("run", u, 1.5, pmW, 450), "run\nmaximum power\nVmp = 1.5 V\nImp = 300 mA\nPmax = 450 mW");
    // 0.45 W / 1.5 V gives 0.3 A, and 450 mW / 1.5 V gives 300 mA. The current unit is derived
    // from the power unit, not taken from the current axis.
    EXPECT_EQ(MppHoverText("", u, 1.5, pW, 0.45), "maximum power\nVmp = 1.5 V\nImp = 0.3 A\nPmax = 0.45 W");
    // With Vmp = 0, Imp shows the em dash instead of the result of a division by zero.
    EXPECT_EQ(MppHoverText("", u, 0, pW, 0), "maximum power\nVmp = 0 V\nImp = \u2014\nPmax = 0 W");

    // The expanded uncertainty reads "± value unit (k = 2)". Zero or NaN gives an empty string, so
    // nothing is added to a hover text.
    EXPECT_EQ(ExpandedUncertaintyText(0.0125, "W"), "\u00B1 0.0125 W (k = 2)");
    EXPECT_EQ(ExpandedUncertaintyText(0, "W"), "");
    EXPECT_EQ(ExpandedUncertaintyText(NAN, "W"), "");
}

// Where a plotted value of `series` lies in the chart view's viewport.
QPoint ViewportPosition(const TfrmChart& chart, QXYSeries* series, const QPointF& value) {
    // Converts data value, to chart item position, to scene, to chart-view viewport. TextAt works
    // in viewport pixels, so a plotted value must pass through all three mappings.
    QChart* c = chart.Chart1->chart();
    return chart.Chart1->mapFromScene(c->mapToScene(c->mapToPosition(value, series)));
}

// Finds a series by objectName, not by its legend name. Returns nullptr when no series has that
// name or it is not an XY series.
QXYSeries* Series(const TfrmChart& chart, const QString& name) {
    for (QAbstractSeries* s : chart.Chart1->chart()->series())
        if (s->objectName() == name) return qobject_cast<QXYSeries*>(s);
    return nullptr;
}

TEST(ChartHoverWindow, RunPointsAndTheMaximumPowerPointTellTheirValues) {
    TfrmChart chart;
    chart.resize(800, 600);
    chart.show();
    const measure::SweepRun run = test::LineRun(measure::Source::Gen, 2.0, 2.0, 1.0, 6, 80.0f, 20.0f);
    chart.AddRun(run, test::LineResults(run, 2.0, 2.0, 80.0, 20.0));
    // Lets the shown window lay out, so data-to-pixel mapping and the hover object are in place
    // before positions are computed.
    QApplication::processEvents();
    auto* hover = chart.Chart1->findChild<ChartHover*>();
    ASSERT_NE(hover, nullptr);

    QXYSeries* mpp = Series(chart, QStringLiteral("Run1Mpp"));
    QXYSeries* points = Series(chart, QStringLiteral("Run1Points"));
    ASSERT_TRUE(mpp && points && mpp->count() == 1);
    const QPointF top = mpp->at(0);   // (U, P mW)
    // Hovering exactly on the maximum-power marker gives the MPP text. That text starts with the
    // run's points-series name, as the legend shows it.
    const QString mppText = hover->TextAt(ViewportPosition(chart, mpp, top));
    EXPECT_TRUE(mppText.startsWith(points->name() + QStringLiteral("\nmaximum power\nVmp = "))) << mppText.toStdString();
    EXPECT_TRUE(mppText.contains(QStringLiteral(" mA\nPmax = "))) << mppText.toStdString();
    EXPECT_TRUE(mppText.endsWith(QStringLiteral(" mW"))) << mppText.toStdString();

    const QPointF first = points->at(0);   // (U, I mA) of the open circuit
    // An offset of (3, -2) pixels, about 3.6 px away, is still within the hover radius and picks
    // the first I-V point.
    const QString pointText = hover->TextAt(ViewportPosition(chart, points, first) + QPoint(3, -2));
    EXPECT_EQ(pointText, points->name() + QStringLiteral("\nU = 2 V\nI = 0 mA"));

    // The top right holds neither the I-V points (high current, low voltage) nor the power curve.
    const QRectF area = chart.Chart1->chart()->plotArea();
    // Two pixels inside the plot area's top-right corner, mapped from chart coordinates to the
    // viewport.
    const QPoint corner = chart.Chart1->mapFromScene(chart.Chart1->chart()->mapToScene(area.topRight() + QPointF(-2, 2)));
    EXPECT_TRUE(hover->TextAt(corner).isEmpty());
}

// The campaign's chart against dT: a step's figure with its unit and its expanded uncertainty.
TEST(ChartHoverWindow, ACampaignStepTellsItsFigureAndItsUncertainty) {
    ui::CampaignDtChart dt;
    dt.resize(640, 420);
    dt.show();
    // Two steps: Uoc = 0.05 × dT gives 2 V at 40 K and 4 V at 80 K.
    for (double dT : {40.0, 80.0}) {
        measure::RunResults r;
        r.dT = test::Value(dT);
        r.Uoc = test::Value(0.05 * dT);
        // The hover text shows ±0.025 V, which is twice this standard uncertainty (k = 2).
        r.uUoc = test::Value(0.0125);
        dt.AddResults(r);
    }
    QApplication::processEvents();
    auto* hover = dt.chartView->findChild<ChartHover*>();
    ASSERT_NE(hover, nullptr);
    QChart* c = dt.chartView->chart();
    QXYSeries* dots = nullptr;
    // Keeps the last scatter series in the chart's list as the step dots.
    for (QAbstractSeries* s : c->series())
        if (auto* scatter = qobject_cast<QScatterSeries*>(s)) dots = scatter;
    ASSERT_TRUE(dots && dots->count() == 2);
    // The second dot is the 80 K step.
    const QPoint at = dt.chartView->mapFromScene(c->mapToScene(c->mapToPosition(dots->at(1), dots)));
    EXPECT_EQ(hover->TextAt(at), QStringLiteral("dT = 80 K\nUoc = 4 V\n\u00B1 0.025 V (k = 2)"));
}

}  // namespace
}  // namespace kelvara::recording
