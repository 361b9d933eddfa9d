// The trend history: exact recent lines, extremes that survive decimation, views that stay within
// their span and column count however long the run.
#include "measure/TrendHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kelvara::measure {
namespace {

// Indexes into a TrendSample for the two channels these tests set and read.
constexpr auto kHot = static_cast<std::size_t>(TrendChannel::THot);
constexpr auto kPower = static_cast<std::size_t>(TrendChannel::PowerGen);

// Sets only the hot temperature and the generator power; every other channel keeps what the braces
// initialize it to.
TrendSample Sample(float hot, float power = 0) {
    TrendSample s{};
    s[kHot] = hot;
    s[kPower] = power;
    return s;
}

// Adds (to - from) * rate lines, truncated to a whole count, spaced 1 / rate apart. Normal lines
// carry hot between 19 and 21 and power 1. A line is the spike only within half a spacing of
// spikeAt, so at most one line is: at rate 20 the window is ±0.025 s around 3600. A negative
// spikeAt means no spike.
void Simulate(TrendHistory& history, double from, double to, double rate, float spikeAt = -1) {
    const auto lines = static_cast<long>((to - from) * rate);
    for (long i = 0; i < lines; ++i) {
        const double t = from + i / rate;
        const bool spike = spikeAt >= 0 && std::abs(t - spikeAt) < 0.5 / rate;
        history.Add(t, Sample(spike ? 500.0f : 20.0f + float(std::sin(t / 60)), spike ? -3.0f : 1.0f));
    }
}

TEST(TrendHistory, RecentLinesComeBackExactlyWhenTheViewHasRoomForThem) {
    TrendHistory history;
    for (int i = 0; i < 100; ++i) history.Add(i * 0.01, Sample(float(i)));
    TrendColumns view;
    // With 1000 columns for 31 lines, each column is a single line, so low and high are both that
    // line's value and both ends of the span are inclusive.
    history.Extract(0.2, 0.5, 1000, view);
    ASSERT_EQ(view.Size(), 31u);  // lines 20..50
    for (std::size_t i = 0; i < view.Size(); ++i) {
        EXPECT_EQ(view.low[kHot][i], float(20 + i));
        EXPECT_EQ(view.high[kHot][i], float(20 + i));
    }
}

// 432000 lines at 20 per second. The views cover the whole run, 20 minutes around the spike and 20
// seconds around it. Each must keep the one-line extremes, 500 in high and -3 in low, while the
// largest hot low stays at most 21, so the spike never lifts the lows.
TEST(TrendHistory, AOneLineSpikeHoursAgoStillShowsInEveryViewThatCoversIt) {
    TrendHistory history;
    Simulate(history, 0, 6 * 3600.0, 20, 3600.0);  // a spike at 1 h into a 6 h run
    struct ViewCase {
        double from, to;
        std::size_t columns;
    };
    for (const ViewCase& c : {ViewCase{0, 6 * 3600.0, 800}, ViewCase{3000, 4200, 800}, ViewCase{3590, 3610, 800}}) {
        TrendColumns view;
        history.Extract(c.from, c.to, c.columns, view);
        ASSERT_GT(view.Size(), 0u);
        EXPECT_LE(view.Size(), c.columns);
        EXPECT_TRUE(std::is_sorted(view.time.begin(), view.time.end()));
        EXPECT_GE(view.time.front(), c.from);
        EXPECT_LE(view.time.back(), c.to);
        EXPECT_EQ(*std::max_element(view.high[kHot].begin(), view.high[kHot].end()), 500.0f) << c.from;
        EXPECT_EQ(*std::min_element(view.low[kPower].begin(), view.low[kPower].end()), -3.0f) << c.from;
        EXPECT_LE(*std::max_element(view.low[kHot].begin(), view.low[kHot].end()), 21.0f) << c.from;
    }
}

// 30 hours at 5 lines per second is 540000 lines, yet MemoryBytes must not grow and stays under 50
// MiB, while a FirstTime-to-LastTime view still spans first hour to last.
TEST(TrendHistory, MemoryIsFixedAndTheWholeRunReachesBackToItsStart) {
    TrendHistory history;
    const std::size_t before = history.MemoryBytes();
    Simulate(history, 0, 30 * 3600.0, 5);
    EXPECT_EQ(history.MemoryBytes(), before);
    EXPECT_LT(before, 50u * 1024 * 1024);

    TrendColumns view;
    history.Extract(history.FirstTime(), history.LastTime(), 1000, view);
    ASSERT_GT(view.Size(), 100u);
    EXPECT_LT(view.time.front(), 3600.0);   // the first hour is still there
    EXPECT_GT(view.time.back(), 29 * 3600.0);
}

// TrendValues turns an efficiency whose current is too small into NaN. One line in three comes
// from on, so the highest shown efficiency must be 6 and never the 480 of the off lines. In the
// 3-column view, a bucket mixing both kinds keeps 6 as its low instead of becoming NaN.
TEST(TrendHistory, AnEfficiencyWithoutCurrentIsLeftOutWithoutBlankingItsColumn) {
    constexpr auto kEffGen = static_cast<std::size_t>(TrendChannel::EfficiencyGen);
    TelemetrySnapshot on, off;
    on.IGen = 0.5f;
    on.EfficiencyGen = 6.0f;
    off.IGen = 0.0002f;
    off.EfficiencyGen = 480.0f;  // noise over nothing
    EXPECT_TRUE(std::isnan(TrendValues(off)[kEffGen]));

    TrendHistory history;
    for (int i = 0; i < 3000; ++i) history.Add(i * 0.01, TrendValues(i % 3 == 0 ? on : off));
    for (std::size_t columns : {std::size_t(1000), std::size_t(3)}) {  // from the lines, from buckets
        TrendColumns view;
        history.Extract(0, 30, columns, view);
        ASSERT_GT(view.Size(), 0u);
        float highest = 0;
        for (std::size_t i = 0; i < view.Size(); ++i)
            if (!std::isnan(view.high[kEffGen][i])) highest = std::max(highest, view.high[kEffGen][i]);
        EXPECT_EQ(highest, 6.0f) << columns;
        if (columns == 3) EXPECT_EQ(view.low[kEffGen][0], 6.0f);
    }
}

// Each power and efficiency is blanked by its current. A magnitude of 0.0009 blanks, 0.001 keeps,
// and a NaN current blanks like a small one.
TEST(TrendHistory, PowersAndEfficienciesFollowTheReadoutsCurrentRule) {
    constexpr auto kPowerLoad = static_cast<std::size_t>(TrendChannel::PowerLoad);
    constexpr auto kEffGen = static_cast<std::size_t>(TrendChannel::EfficiencyGen);
    constexpr auto kEffLoad = static_cast<std::size_t>(TrendChannel::EfficiencyLoad);
    struct Case {
        float iGen, iLoad;
        bool powerGen, powerLoad, effGen, effLoad;   // shown (not a gap)
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {0.5f, 0.5f, true, true, true, true},
        {0.0f, 0.0f, false, false, false, false},
        {0.0009f, 0.5f, false, true, false, false},   // LOAD's efficiency divides by GEN's power
        {0.5f, 0.0009f, true, false, true, false},
        {-0.001f, -0.002f, true, true, true, true},   // either sign, the threshold itself counts
        {nan, 0.5f, false, true, false, false},
    };
    for (const Case& c : cases) {
        TelemetrySnapshot v;
        v.IGen = c.iGen;
        v.ILoad = c.iLoad;
        // Small fixed powers and efficiencies, so whether a channel is NaN depends on the currents
        // alone.
        v.PowerGen = -0.0004f;
        v.PowerLoad = 0.002f;
        v.EfficiencyGen = 66.7f;
        v.EfficiencyLoad = 250.0f;
        const TrendSample s = TrendValues(v);
        EXPECT_EQ(!std::isnan(s[kPower]), c.powerGen) << c.iGen << " " << c.iLoad;
        EXPECT_EQ(!std::isnan(s[kPowerLoad]), c.powerLoad) << c.iGen << " " << c.iLoad;
        EXPECT_EQ(!std::isnan(s[kEffGen]), c.effGen) << c.iGen << " " << c.iLoad;
        EXPECT_EQ(!std::isnan(s[kEffLoad]), c.effLoad) << c.iGen << " " << c.iLoad;
    }
}

// 72000 lines at 10 per second fill buckets up to 7200. The line at 7200.05 with hot 900 must
// already be the last column's high in a 500-column view.
TEST(TrendHistory, TheNewestLinesAreInACoarseViewBeforeTheirBucketCloses) {
    TrendHistory history;
    Simulate(history, 0, 7200, 10);
    history.Add(7200.05, Sample(900.0f));
    TrendColumns view;
    history.Extract(0, 7201, 500, view);
    ASSERT_GT(view.Size(), 0u);
    EXPECT_EQ(view.high[kHot].back(), 900.0f);
}

}  // namespace
}  // namespace kelvara::measure
