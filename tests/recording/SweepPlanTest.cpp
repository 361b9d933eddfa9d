// The sweep's load positions, its wait rule and its progress text.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "measure/SweepPlan.h"

namespace rec = kelvara::measure;

namespace {

std::vector<int> Positions(int steps, int pointCount) {
    std::vector<int> positions;
    for (int i = 0; i < steps; ++i) positions.push_back(rec::SweepLoadPosition(i, pointCount));
    return positions;
}

}  // namespace

TEST(SweepPlan, LoadPositionsRunFromZeroToFullScale) {
    EXPECT_EQ(Positions(10, 10), (std::vector<int>{0, 28, 56, 85, 113, 141, 170, 198, 226, 255}));
    EXPECT_EQ(Positions(2, 2), (std::vector<int>{0, 255}));
    EXPECT_EQ(Positions(3, 3), (std::vector<int>{0, 127, 255}));
    EXPECT_EQ(Positions(20, 20).back(), 255);
}

TEST(SweepPlan, StepsBeyondThePlannedCountKeepTheStepSizeAndWrap) {
    // A point count raised from 2 to 4 during the run: 0, 255, then 510 and 765 keep 8 bits.
    EXPECT_EQ(Positions(4, 2), (std::vector<int>{0, 255, 254, 253}));
    // A very long run does not overflow the product.
    EXPECT_EQ(rec::SweepLoadPosition(20'000'000, 2), (20'000'000LL * 255) & 0xFF);
}

TEST(SweepPlan, AStepWaitsUntilTheWholeSecondsPassTheStabilisationTime) {
    struct Case {
        bool running;
        int stabilisation;
        long long elapsed;
        bool waits;
    };
    const Case cases[] = {
        {true, 2, 0, true},  {true, 2, 2, true},  {true, 2, 3, false},
        {true, 0, 0, true},  {true, 0, 1, false},  // a time of 0 still waits for one whole second
        {false, 2, 0, false},                      // a stopped run waits no more
        {true, 255, 255, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rec::SweepKeepsWaiting(c.running, c.stabilisation, c.elapsed), c.waits)
            << c.running << " " << c.stabilisation << " " << c.elapsed;
    }
    using std::chrono::milliseconds;
    EXPECT_EQ(rec::WholeSweepSeconds(milliseconds(2999), milliseconds(1000)), 2);
    EXPECT_EQ(rec::WholeSweepSeconds(milliseconds(3000), milliseconds(1000)), 3);
    EXPECT_EQ(rec::WholeSweepSeconds(milliseconds(59), milliseconds(20)), 2);
}

TEST(SweepPlan, WaitTextCountsTheSecondsDown) {
    EXPECT_EQ(rec::SweepWaitText(0, 2), "<P align=\"right\">point 0 wait for <b>2</b> sec </P>");
    EXPECT_EQ(rec::SweepWaitText(12, 0), "<P align=\"right\">point 12 wait for <b>0</b> sec </P>");
}
