/*
 * Tests of the tracker that finds pauses in telemetry: each line is handed to Line with its steady
 * and wall time, LinkDown marks the link as lost, and Finish closes the recording. Line and Finish
 * return a gap only when the time since the previous line, or since the recording's start if no
 * line came, is longer than the limit. A gap carries its wall-clock ends, its length, whether the
 * link was lost and whether it ran to the end.
 */
#include "measure/TelemetryGaps.h"

#include <gtest/gtest.h>

namespace kelvara::measure {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

TEST(TelemetryGaps, APauseLongerThanTheLimitIsOneGapWithItsEnds) {
    const Steady::time_point t0{};
    const Wall::time_point w0 = Wall::from_time_t(1'700'000'000);
    TelemetryGapTracker tracker(1000ms, t0, w0);
    // Ten lines a second, then the cable is out for 5 s.
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(tracker.Line(t0 + i * 100ms, w0 + i * 100ms)) << i;
    // Called before the next line, so the gap that line closes is marked as a lost link.
    tracker.LinkDown();
    const auto gap = tracker.Line(t0 + 6000ms, w0 + 6000ms);
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->start, w0 + 1000ms);
    EXPECT_EQ(gap->end, w0 + 6000ms);
    EXPECT_DOUBLE_EQ(gap->seconds, 5.0);
    EXPECT_TRUE(gap->linkLost);
    EXPECT_FALSE(gap->toTheEnd);
    // The next pause is the board's own silence, with the link up; and exactly the limit is none.
    EXPECT_FALSE(tracker.Line(t0 + 7000ms, w0 + 7000ms));
    const auto silent = tracker.Line(t0 + 8500ms, w0 + 8500ms);
    ASSERT_TRUE(silent);
    // The lost link belonged to the earlier gap only; this one has the link up.
    EXPECT_FALSE(silent->linkLost);
    EXPECT_FALSE(tracker.Finish(t0 + 9000ms, w0 + 9000ms)) << "the end came half a second after a line";
}

TEST(TelemetryGaps, ARecordingThatEndsInAGapOrNeverSawALineSaysSo) {
    const Steady::time_point t0{};
    const Wall::time_point w0 = Wall::from_time_t(1'700'000'000);
    TelemetryGapTracker never(1000ms, t0, w0);
    // No line ever came, so the 3000 ms since construction is one gap up to the finish.
    const auto none = never.Finish(t0 + 3000ms, w0 + 3000ms);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->toTheEnd);
    EXPECT_EQ(none->start, w0) << "from the recording's start";

    TelemetryGapTracker gone(1000ms, t0, w0);
    EXPECT_FALSE(gone.Line(t0 + 100ms, w0 + 100ms));
    gone.LinkDown();
    const auto end = gone.Finish(t0 + 20000ms, w0 + 20000ms);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->linkLost);
    // The line's seconds field is 20000 ms minus the last line at 100 ms, with three decimals.
    EXPECT_NE(GapListLine(*end).find("\t19.900\tlink lost until the end"), std::string::npos) << GapListLine(*end);
}

TEST(TelemetryGaps, TheDefaultLimitIsASecondOrFivePeriods) {
    // Small arguments stay at the 1 s floor; only 100 raises the limit, to 5 s.
    EXPECT_EQ(DefaultGapLimit(1), 1000ms);
    EXPECT_EQ(DefaultGapLimit(10), 1000ms);
    EXPECT_EQ(DefaultGapLimit(100), 5000ms);
}

}  // namespace
}  // namespace kelvara::measure
