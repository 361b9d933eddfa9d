// What kelvara-cli sweep says about its points: counted from 1 as points.csv counts them, and
// the time a point really waited.
#include <gtest/gtest.h>

#include "cli/SweepText.h"

namespace {

using kelvara::cli::SweepPointLine;
using kelvara::cli::SweepStatusText;
using kelvara::measure::SweepProgress;

TEST(SweepText, ProgressCountsPointsFromOne) {
    SweepProgress waiting;
    waiting.step = 0;
    waiting.secondsLeft = 2;
    SweepProgress steady;
    steady.step = 4;
    steady.waitingForSteady = true;
    steady.dTRate = -0.05;
    steady.uRatePct = 0.125;
    SweepProgress averaging;
    averaging.step = 9;
    averaging.averaging = true;
    EXPECT_EQ(SweepStatusText(waiting), "point 1: wait 2 s");
    EXPECT_EQ(SweepStatusText(steady), "point 5: waiting for steady state, dT -0.050 K/min, U +0.125 %/min");
    EXPECT_EQ(SweepStatusText(averaging), "point 10: averaging");
}

TEST(SweepText, APointSaysHowLongItReallyWaited) {
    kelvara::measure::SweepPoint p;
    p.index = 0;
    p.loadLevel = 0;
    p.values.UGen = 1.5f;
    p.values.IGen = 0.25f;
    p.values.THot = 100.0f;
    p.values.TCold = 20.0f;
    p.samples = 12;
    p.waitSeconds = 4.26;   // a 2 s countdown and the steady-state gate after it
    EXPECT_EQ(SweepPointLine(p, kelvara::measure::Source::Gen),
              "point 1: load 0, U 1.50000 V, I 0.25000 A, dT 80.000 K, 12 lines, waited 4.3 s");
    p.index = 9;
    p.loadLevel = 255;
    p.settled = false;
    EXPECT_EQ(SweepPointLine(p, kelvara::measure::Source::Gen),
              "point 10: load 255, U 1.50000 V, I 0.25000 A, dT 80.000 K, 12 lines, waited 4.3 s (not settled)");
}

}  // namespace
