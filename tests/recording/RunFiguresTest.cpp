// What the chart window shows of a characterized run, as pure functions: the axis ranges, the
// curves, the legend label and the results table's cells and text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RunFixtures.h"
#include "ui/recording/AxisFit.h"
#include "ui/recording/RunCurves.h"
#include "ui/recording/RunTable.h"

namespace kelvara::test {
namespace {

using namespace kelvara::recording;

TEST(AxisFitTest, TheRangeHugsTheDataAndCrossesZeroOnlyWithIt) {
    struct Case {
        double lo, hi;
        double minAtLeast, minAtMost, maxAtLeast, maxAtMost;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, 2000, 0, 0, 2000, 2150},           // a sweep from the load off starts the axis at 0, not -500
        {5, 1800, 0, 0, 1800, 1950},           // a margin that would reach below zero stops at it
        {-3, 2000, -110, -3, 2000, 2150},      // a little noise below zero gets its margin, no more
        {1000, 1100, 990, 1000, 1100, 1110},   // far from zero the margin is a share of the span
        {-2000, 0, -2150, -2000, 0, 0},        // all at or below zero: the axis ends at zero
        {-5, 5, -5.6, -5, 5, 5.6},             // data across zero keep a margin on both sides
        {1.5, 1.5, 1.0, 1.5, 1.5, 2.0},        // one value: a window around it
        {0, 0, 0, 0, 0.4, 0.6},                // one value at zero
    };
    for (const Case& c : cases) {
        const std::optional<AxisFit> fit = FitAxis(c.lo, c.hi);
        ASSERT_TRUE(fit) << c.lo << ".." << c.hi;
        EXPECT_GE(fit->min, c.minAtLeast) << c.lo << ".." << c.hi;
        EXPECT_LE(fit->min, c.minAtMost) << c.lo << ".." << c.hi;
        EXPECT_GE(fit->max, c.maxAtLeast) << c.lo << ".." << c.hi;
        EXPECT_LE(fit->max, c.maxAtMost) << c.lo << ".." << c.hi;
    }
    EXPECT_FALSE(FitAxis(0, inf));
    EXPECT_FALSE(FitAxis(std::nan(""), 1));
}

TEST(AxisFitTest, TicksComeAtRoundStepsWithTheDecimalsTheyNeed) {
    struct Case {
        double span, step;
        int decimals;
    };
    const Case cases[] = {
        {2150, 500, 0}, {110, 20, 0}, {10, 2, 0}, {1.0, 0.2, 1}, {0.5, 0.1, 1}, {0.018, 0.0025, 4}, {5.6, 1, 0},
    };
    for (const Case& c : cases) {
        int decimals = -1;
        EXPECT_DOUBLE_EQ(TickStep(c.span, decimals), c.step) << c.span;
        EXPECT_EQ(decimals, c.decimals) << c.span;
    }
    int decimals = -1;
    EXPECT_GT(TickStep(0, decimals), 0.0);   // never a step that would lay out endless ticks
    EXPECT_GT(TickStep(std::nan(""), decimals), 0.0);
}

TEST(RunCurvesTest, TheFitLineSpansTheRunsCurrentsAndThePowerPeakIsMarked) {
    const measure::SweepRun run = LineRun(measure::Source::Gen, 4.0, 2.0, 2.0, 10, 100, 25);
    const measure::RunResults results = LineResults(run, 4.0, 2.0, 100, 25);
    const RunCurves curves = CurvesOf(run, results);

    ASSERT_EQ(curves.points.size(), 10u);
    EXPECT_DOUBLE_EQ(curves.points.front().x, 4.0);
    EXPECT_DOUBLE_EQ(curves.points.front().y, 0.0);
    EXPECT_NEAR(curves.points.back().y, 1800.0, 1e-3);   // milliamperes

    // U = Uoc - R*I from the smallest to the largest current of the run.
    ASSERT_EQ(curves.fitLine.size(), 2u);
    EXPECT_DOUBLE_EQ(curves.fitLine[0].x, 4.0);
    EXPECT_DOUBLE_EQ(curves.fitLine[0].y, 0.0);
    EXPECT_NEAR(curves.fitLine[1].x, 4.0 - 2.0 * 1.8, 1e-6);
    EXPECT_NEAR(curves.fitLine[1].y, 1800.0, 1e-3);

    // Power in milliwatts, ordered by voltage; the peak is the run's maximum-power point.
    ASSERT_EQ(curves.power.size(), 10u);
    for (std::size_t i = 1; i < curves.power.size(); ++i) EXPECT_LE(curves.power[i - 1].x, curves.power[i].x);
    ASSERT_TRUE(curves.mpp);
    const auto& mppPoint = run.points[static_cast<std::size_t>(results.mppIndex)].values;
    EXPECT_NEAR(curves.mpp->x, mppPoint.UGen, 1e-6);
    EXPECT_NEAR(curves.mpp->y, mppPoint.UGen * mppPoint.IGen * 1000.0, 1e-3);
    EXPECT_NEAR(curves.mpp->y, 2000.0, 30.0);   // Uoc^2/(4R) = 2 W
}

TEST(RunCurvesTest, WhatCannotBeDrawnIsLeftOut) {
    measure::SweepRun run = LineRun(measure::Source::Load, 3.0, 1.5, 2.0, 4, 80, 30);
    run.points[2].values.ILoad = std::numeric_limits<float>::quiet_NaN();
    measure::RunResults results = LineResults(run, 3.0, 1.5, 80, 30);
    results.R = Missing("fewer than three distinct currents");
    results.mppIndex = 2;   // the unreadable point
    const RunCurves curves = CurvesOf(run, results);
    EXPECT_EQ(curves.points.size(), 3u);
    EXPECT_EQ(curves.power.size(), 3u);
    EXPECT_TRUE(curves.fitLine.empty());
    EXPECT_FALSE(curves.mpp);
    for (const PlotPoint& p : curves.points) EXPECT_TRUE(std::isfinite(p.y));
}

TEST(RunLabelTest, NamesTheSourceAndTheTemperatureDifference) {
    const measure::SweepRun gen = LineRun(measure::Source::Gen, 4.0, 2.0, 2.0, 3, 100, 25);
    measure::RunResults results = LineResults(gen, 4.0, 2.0, 100, 25);
    results.dT = Value(74.84);
    EXPECT_EQ(RunLabel(gen, results), "GEN, dT 74.8 K");
    results.dT = Value(74.86);
    EXPECT_EQ(RunLabel(gen, results), "GEN, dT 74.9 K");
    const measure::SweepRun load = LineRun(measure::Source::Load, 4.0, 2.0, 2.0, 3, 30, 30);
    results.dT = Missing("dT < 1 K");
    EXPECT_EQ(RunLabel(load, results), "LOAD, dT n/a");
    results.dT = Value(std::numeric_limits<double>::infinity());
    EXPECT_EQ(RunLabel(load, results), "LOAD, dT n/a");
}

TEST(RunTableTest, CellsInTheirUnitsAndAbsentFiguresAsEmptyCellsWithTheReason) {
    const measure::SweepRun run = LineRun(measure::Source::Gen, 3.912, 2.4567, 1.6, 8, 100.04, 25.2);
    measure::RunResults results = LineResults(run, 3.912, 2.4567, 100.04, 25.2);
    results.S = Value(0.052271);
    results.SCouple = Value(0.052271 / 127);
    results.K = Missing("K <= 0");
    results.ZT = Missing("K <= 0");
    results.etaMax = Value(std::numeric_limits<double>::quiet_NaN());   // never shown as "nan"
    results.etaMpp = Value(-0.0001);                                   // "-0.00" would be noise

    const std::vector<std::string>& header = RunTableHeader();
    const std::vector<TableCell> row = RunTableRow(run, results, '.');
    ASSERT_EQ(row.size(), header.size());
    auto cell = [&](const std::string& title) {
        const auto at = std::find(header.begin(), header.end(), title);
        EXPECT_NE(at, header.end()) << title;
        return row[static_cast<std::size_t>(at - header.begin())];
    };
    EXPECT_EQ(cell("Run").text, "GEN, dT 74.8 K");
    EXPECT_EQ(cell("dT [K]").text, "74.8");
    EXPECT_EQ(cell("THot [\u00B0C]").text, "100.0");
    EXPECT_EQ(cell("Uoc [V]").text, "3.912");
    EXPECT_EQ(cell("R [\u03A9]").text, "2.457");
    EXPECT_EQ(cell("R\u00B2").text, "0.9996");
    EXPECT_EQ(cell("S [mV/K]").text, "52.27");
    EXPECT_EQ(cell("S per couple [\u00B5V/K]").text, "411.6");
    EXPECT_EQ(cell("K [W/K]"), (TableCell{"", "K <= 0"}));
    EXPECT_EQ(cell("ZT"), (TableCell{"", "K <= 0"}));
    EXPECT_EQ(cell("\u03B7 max [%]").text, "");
    EXPECT_FALSE(cell("\u03B7 max [%]").tooltip.empty());
    EXPECT_EQ(cell("\u03B7 at Pmax [%]").text, "0.00");
    results.flags = {"drift", "mpp-not-bracketed"};
    results.uR = Value(0.01234);
    const std::vector<TableCell> flagged = RunTableRow(run, results, '.');
    EXPECT_EQ(flagged.back().text, "drift;mpp-not-bracketed");
    EXPECT_EQ(header.back(), "Flags");
    EXPECT_EQ(flagged[static_cast<std::size_t>(std::find(header.begin(), header.end(), "u(R) [\u03A9]") - header.begin())].text,
              "0.0123");
    // The maximum-power point and the further uncertainties, each under its own title.
    results.Vmp = Value(1.956);
    results.fillFactor = Value(0.2487);
    results.uUoc = Value(0.00123);
    results.uK = Value(0.0456);
    const std::vector<TableCell> more = RunTableRow(run, results, '.');
    const std::pair<const char*, const char*> cells[] = {
        {"Vmp [V]", "1.956"}, {"Imp [mA]", "796.2"}, {"FF", "0.249"}, {"u(Uoc) [V]", "0.0012"}, {"u(K) [W/K]", "0.0456"},
        // currents and powers in the chart's mA and mW: Isc = Uoc/R, Pmax = Uoc^2/(4R)
        {"Isc [mA]", "1592.4"}, {"Pmax fit [mW]", "1557.3"}};
    for (const auto& [title, text] : cells) {
        const auto at = std::find(header.begin(), header.end(), title);
        ASSERT_NE(at, header.end()) << title;
        EXPECT_EQ(more[static_cast<std::size_t>(at - header.begin())].text, text) << title;
    }
    for (const TableCell& c : row) {
        EXPECT_EQ(c.text.find("nan"), std::string::npos) << c.text;
        EXPECT_EQ(c.text.find("inf"), std::string::npos) << c.text;
    }

    // The operator's decimal separator, in the cells and in what Copy gives.
    const std::vector<TableCell> comma = RunTableRow(run, results, ',');
    EXPECT_EQ(comma[3].text, "25,2");
    const std::string text = RunTableText({row, comma});
    const std::string headerLine = text.substr(0, text.find('\n'));
    EXPECT_EQ(headerLine.rfind("Run\tdT [K]\tTHot", 0), 0u) << headerLine;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    const std::string second = text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1);
    EXPECT_EQ(std::count(second.begin(), second.end(), '\t'), static_cast<long>(header.size() - 1));
    EXPECT_NE(second.find("\t\t"), std::string::npos);   // the absent K and ZT stay empty fields
}

TEST(FixedTextTest, LocaleFreeWithTheChosenSeparator) {
    EXPECT_EQ(FixedText(1.25, 1), "1.2");   // round half to even, as printf does
    EXPECT_EQ(FixedText(-0.04, 1), "0.0");
    EXPECT_EQ(FixedText(-1.5, 2, ','), "-1,50");
    EXPECT_EQ(FixedText(1234.5678, 0), "1235");
}

}  // namespace
}  // namespace kelvara::test
