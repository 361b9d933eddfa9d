// The sweep engine over a scripted bench: commands and their order, the points, the countdown,
// values changed during the run, stopping, failures and the steady-state gate.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "FakeBench.h"
#include "measure/SweepEngine.h"
#include "measure/SweepPlan.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;
using measure::RunSweep;
using measure::SweepEnd;
using measure::SweepOptions;
using measure::SweepOutcome;
using measure::SweepProgress;

// The load-off command as the bench receives it. Position 0 is sent as this command too, so every
// expected load sequence below starts and ends with it: once as step 0's load and once when the
// run takes the load off.
const std::string kOff = "06 0 2 20 00";

// Options for a fast run: one "second" of the engine lasts 10 ms, so a stabilisation time of 2
// costs tens of milliseconds. A stabilisation time of 0 still waits one whole "second" per step.
SweepOptions Quick(int points, int settle = 0) {
    SweepOptions o;
    o.points = points;
    o.settleSeconds = settle;
    o.second = 10ms;
    return o;
}

// Each point's load position is 255 * i / (points - 1), rounded down and written as two hex
// digits. For example, with 10 points, step 1 gives 28.33 → 28 = 0x1C and step 4 gives 113.33 →
// 113 = 0x71.
TEST(SweepRun, StepsTheLoadFromOffToFullScaleAndRecordsEachPointWhole) {
    struct Case {
        int points;
        std::vector<std::string> loads;
    };
    const std::vector<Case> cases = {
        {2, {kOff, "06 0 2 00 FF", kOff}},
        {4, {kOff, "06 0 2 00 55", "06 0 2 00 AA", "06 0 2 00 FF", kOff}},
        {10, {kOff, "06 0 2 00 1C", "06 0 2 00 38", "06 0 2 00 55", "06 0 2 00 71", "06 0 2 00 8D", "06 0 2 00 AA",
              "06 0 2 00 C6", "06 0 2 00 E2", "06 0 2 00 FF", kOff}},
    };
    // Each case builds a fresh bench, so commands and board time never carry over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        FakeBench bench;
        std::atomic<bool> stop{false};
        std::vector<int> moved;
        measure::SweepObserver observer;
        // The engine reports each load move with its step. The final load-off is reported as step
        // -1, which makes points + 1 calls in all.
        observer.loadMoved = [&](int step, std::uint8_t) { moved.push_back(step); };
        const SweepOutcome out = RunSweep(bench, Quick(c.points), stop, observer);

        EXPECT_EQ(out.end, SweepEnd::Completed);
        ASSERT_FALSE(bench.Commands().empty());
        // "16 0" goes out before any load command.
        EXPECT_EQ(bench.Commands().front(), "16 0");
        EXPECT_EQ(bench.LoadCommands(), c.loads);
        ASSERT_EQ(out.run.points.size(), static_cast<std::size_t>(c.points));
        EXPECT_EQ(moved.size(), static_cast<std::size_t>(c.points + 1));
        EXPECT_EQ(moved.back(), -1);
        for (std::size_t i = 0; i < out.run.points.size(); ++i) {
            const measure::SweepPoint& p = out.run.points[i];
            EXPECT_EQ(p.index, static_cast<int>(i));
            // The recorded position must match what SweepLoadPosition computes for that step and
            // point count.
            EXPECT_EQ(p.loadLevel, measure::SweepLoadPosition(static_cast<int>(i), c.points));
            // The snapshot was taken with this step's load on.
            EXPECT_EQ(p.values.LoadLevel, p.loadLevel);
            EXPECT_TRUE(p.settled);
            // Stabilisation time 0 still waits one whole "second".
            EXPECT_GE(p.waitSeconds, 1.0);
        }
        // The last point runs at level 255, so the bench's conductance is 2.55 S. Its current is 2
        // / (2 + 1 / 2.55), from a 2 V source with 2 ohm inside.
        EXPECT_FLOAT_EQ(out.run.points.back().values.IGen, static_cast<float>(2.0 / (2.0 + 1.0 / 2.55)));
        // The set points come from the bench's snapshot, which always reports 100 and 20.
        EXPECT_EQ(out.run.hotSetC, 100);
        EXPECT_EQ(out.run.coldSetC, 20);
    }
}

// With a stabilisation time of 2, each step shows 2, then 1, then 0. It stays on 0 for a further
// "second", so every point waits at least 3 "seconds".
TEST(SweepRun, CountdownOfEachStepRunsFromTheStabilisationTimeDownToZero) {
    FakeBench bench;
    std::atomic<bool> stop{false};
    std::vector<SweepProgress> seen;
    measure::SweepObserver observer;
    observer.progress = [&](const SweepProgress& p) { seen.push_back(p); };
    // The countdown follows the clock: a thread that wakes a whole "second" late skips a value.
    // A "second" of 100 ms makes that rare; what is asserted below holds even then.
    SweepOptions options = Quick(3, 2);
    options.second = 100ms;
    const SweepOutcome out = RunSweep(bench, options, stop, observer);

    ASSERT_FALSE(seen.empty());
    // The step starts at -1 so that the first report must be step 0.
    int step = -1;
    long long last = 0;
    int stepsShowingZero = 0;
    for (const SweepProgress& p : seen) {
        EXPECT_FALSE(p.waitingForSteady);
        EXPECT_EQ(p.points, 3);
        // A new step number must follow the previous one by exactly 1, and it restarts the
        // countdown at the full stabilisation time.
        if (p.step != step) {
            EXPECT_EQ(p.step, step + 1);
            EXPECT_EQ(p.secondsLeft, 2) << "each step starts its countdown at the stabilisation time";
            step = p.step;
        } else {
            EXPECT_LT(p.secondsLeft, last) << "the countdown only goes down";
            EXPECT_GE(p.secondsLeft, 0);
        }
        if (p.secondsLeft == 0) ++stepsShowingZero;
        last = p.secondsLeft;
    }
    // The run has three steps (0, 1, 2), so the last one seen is 2.
    EXPECT_EQ(step, 2);
    EXPECT_GE(stepsShowingZero, 1) << "the countdown reaches 0 (a step misses it only when its thread wakes a second late)";
    ASSERT_EQ(out.run.points.size(), 3u);
    for (const measure::SweepPoint& p : out.run.points)
        EXPECT_GE(p.waitSeconds, 3.0) << "a step waits until its countdown has passed 0";
}

// The live values are read while the run goes on. Changing them from the progress callback changes
// the number of steps and the wait of later steps.
TEST(SweepRun, PointCountAndStabilisationTimeChangedDuringTheRunApply) {
    FakeBench bench;
    std::atomic<bool> stop{false};
    auto live = std::make_shared<measure::LiveSweepValues>();
    // These start equal to the options, so nothing differs until the callback changes them.
    live->points = 2;
    live->settleSeconds = 0;
    SweepOptions options = Quick(2);
    options.live = live;
    // Step 3's last countdown value is missed only by a thread that wakes a whole "second" late.
    options.second = 100ms;
    measure::SweepObserver observer;
    // Raised while step 0 waits: the run goes on to four steps with the step size of two points,
    // so the positions beyond 255 keep their low 8 bits.
    observer.progress = [&](const SweepProgress& p) {
        // Raising the count to 4 during step 0 keeps the step size that two points gave (255).
        // Positions 510 and 765 are then sent by their low 8 bits: 0x1FE becomes FE and 0x2FD
        // becomes FD.
        if (p.step == 0) live->points = 4;
        if (p.step == 3) live->settleSeconds = 1;
    };
    // Copying the first callback before replacing it chains both callbacks. If the new lambda
    // captured observer.progress by reference instead, it would call itself.
    std::vector<long long> countdownOfStep3;
    auto forward = observer.progress;
    observer.progress = [&](const SweepProgress& p) {
        forward(p);
        if (p.step == 3) countdownOfStep3.push_back(p.secondsLeft);
    };
    const SweepOutcome out = RunSweep(bench, options, stop, observer);

    EXPECT_EQ(bench.LoadCommands(), (std::vector<std::string>{kOff, "06 0 2 00 FF", "06 0 2 00 FE", "06 0 2 00 FD", kOff}));
    EXPECT_EQ(out.run.points.size(), 4u);
    ASSERT_FALSE(countdownOfStep3.empty());
    // The new stabilisation time of 1 must still count down to 0 within step 3.
    EXPECT_EQ(countdownOfStep3.back(), 0);
    EXPECT_GE(out.run.points[3].waitSeconds, 2.0) << "the new stabilisation time of 1 waits two whole seconds";
}

// A "second" of 0 ms must not hang the countdown or the steady wait. The run still completes with
// every point.
TEST(SweepRun, ASecondOfNoLengthStillEndsEachWait) {
    FakeBench bench;
    std::atomic<bool> stop{false};
    SweepOptions options = Quick(3, 2);
    options.second = 0ms;
    const SweepOutcome out = RunSweep(bench, options, stop, {});
    EXPECT_EQ(out.end, SweepEnd::Completed);
    EXPECT_EQ(out.run.points.size(), 3u);
}

// The stop arrives during step 3's wait, after that step's load command was sent. No point is
// stored for step 3, only points 0 to 2, and the load goes off afterwards.
TEST(SweepRun, StopEndsTheRunWithoutAPointForTheWaitingStepAndTakesTheLoadOff) {
    FakeBench bench;
    std::atomic<bool> stop{false};
    measure::SweepObserver observer;
    observer.progress = [&](const SweepProgress& p) {
        if (p.step == 3) stop = true;
    };
    const SweepOutcome out = RunSweep(bench, Quick(10, 1), stop, observer);

    EXPECT_EQ(out.end, SweepEnd::Stopped);
    EXPECT_EQ(out.run.points.size(), 3u);
    EXPECT_EQ(bench.LoadCommands(), (std::vector<std::string>{kOff, "06 0 2 00 1C", "06 0 2 00 38", "06 0 2 00 55", kOff}));
}

// Every failure path still begins with "16 0" and ends with the load-off command.
TEST(SweepRun, FailuresStillEndWithTheLoadOff) {
    struct Case {
        const char* what;
        int points;
        bool confirms;
        bool failOnUnconfirmed;
        bool observerThrows;
        SweepEnd end;
        std::string failure;
        std::size_t pointsTaken;
    };
    // "one point" is refused before any point is taken. With failOnUnconfirmedCommand off, an
    // unconfirmed command is ignored and the run completes. With it on, the run fails at "16 0".
    // An exception from the point callback becomes the failure text, and the point whose callback
    // threw is not kept.
    const std::vector<Case> cases = {
        {"one point", 1, true, false, false, SweepEnd::Failed, "The number of points must be at least 2.", 0},
        {"unconfirmed, window", 3, false, false, false, SweepEnd::Completed, "", 3},
        {"unconfirmed, cli", 3, false, true, false, SweepEnd::Failed, "the board did not confirm the command \"16 0\"", 0},
        {"observer throws", 3, true, false, true, SweepEnd::Failed, "disk full", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBench bench;
        bench.confirms = c.confirms;
        std::atomic<bool> stop{false};
        SweepOptions options = Quick(c.points);
        options.failOnUnconfirmedCommand = c.failOnUnconfirmed;
        measure::SweepObserver observer;
        if (c.observerThrows)
            observer.point = [](const measure::SweepPoint& p) {
                if (p.index == 1) throw std::runtime_error("disk full");
            };
        const SweepOutcome out = RunSweep(bench, options, stop, observer);
        EXPECT_EQ(out.end, c.end);
        EXPECT_EQ(out.failure, c.failure);
        EXPECT_EQ(out.run.points.size(), c.pointsTaken);
        ASSERT_FALSE(bench.Commands().empty());
        EXPECT_EQ(bench.Commands().front(), "16 0");
        EXPECT_EQ(bench.Commands().back(), kOff);
    }
}

// The steady gate holds a point until dT has stopped moving over its window, or until the maximum
// wait runs out. In that case the point is marked unsettled.
TEST(SweepRun, SteadyGateWaitsForTheBenchOrGivesUpAtItsMaximumWait) {
    struct Case {
        const char* what;
        std::function<double(int)> drift;  // of dT, by telemetry lines since the load step
        bool settled;
        double minWait;  // in the run's "seconds"
    };
    // One "second" is 10 ms, a line comes at most every 2 ms; stabilisation time 0 (the gate's
    // window is then 2 "seconds").
    const std::vector<Case> cases = {
        {"already steady", [](int) { return 0.0; }, true, 2.0},
        // Moving 0.5 K a line for 40 lines: at least 80 ms, then 20 ms of window.
        {"settles after 40 lines", [](int n) { return n < 40 ? 0.5 * (40 - n) : 0.0; }, true, 9.0},
        {"drifting", [](int n) { return 0.01 * n; }, false, 21.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBench bench;
        bench.dTDrift = c.drift;
        std::atomic<bool> stop{false};
        SweepOptions options = Quick(2);
        // The gate is switched on with a 2-"second" window. Its maximum wait is 20 "seconds",
        // which is 200 ms here.
        options.steady = true;
        options.steadyLimits.windowSeconds = 2;
        options.maxWaitSeconds = 20;
        // A machine stalled longer than the maximum wait would give up on the settling bench.
        if (c.settled) options.maxWaitSeconds = 1000;
        bool sawDrift = false;
        measure::SweepObserver observer;
        // The flag is ORed in, so a single report made while waiting for steady is enough.
        observer.progress = [&](const SweepProgress& p) { sawDrift |= p.waitingForSteady; };
        const SweepOutcome out = RunSweep(bench, options, stop, observer);
        ASSERT_EQ(out.run.points.size(), 2u);
        const measure::SweepPoint& first = out.run.points[0];
        EXPECT_EQ(first.settled, c.settled);
        EXPECT_GE(first.waitSeconds, c.minWait);
        if (!c.settled) {
            EXPECT_TRUE(sawDrift) << "the drift is reported while the gate waits";
        }
    }
}

// Starts from the unattended defaults. An averaging time of 2 gives several lines per point. A
// fresh limit of 50 "seconds" gives 500 ms before a silent board ends the run.
SweepOptions Unattended(int points, int settle = 0) {
    SweepOptions o = measure::UnattendedSweepOptions();
    o.points = points;
    o.settleSeconds = settle;
    o.second = 10ms;
    o.averageSeconds = 2;
    o.freshLimitSeconds = 50;  // half a second: far beyond any stall of the machine below
    return o;
}

// A point may use only lines whose board time is later than the board time at its own load
// command, and later than the previous point's line.
TEST(SweepRun, UnattendedPointsAreMadeOnlyOfLinesTheBoardSentAfterTheirLoadCommand) {
    struct Case {
        const char* what;
        int silentAtLoad;
        std::optional<std::chrono::milliseconds> silentFor;
        SweepEnd end;
        std::size_t pointsTaken;
        std::string failure;
    };
    // silentAtLoad counts load commands from 1, including step 0's load-off. A value of 2 silences
    // the bench at step 1's load, and 3 at step 2's load (0xAA = 170). The third case fails with
    // that point's index and load, after the 50-"second" fresh limit.
    const std::vector<Case> cases = {
        {"a board that keeps sending", -1, std::nullopt, SweepEnd::Completed, 4, ""},
        // Silent for a tenth of a second after step 1's load command: the point waits for the
        // board's next line instead of taking the one from before the command.
        {"silent for a while", 2, 100ms, SweepEnd::Completed, 4, ""},
        {"silent for good from step 2's load command", 3, std::nullopt, SweepEnd::Failed, 2,
         "point 2 (load 170) was not taken: the board sent no telemetry newer than its load command for 50 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBench bench;
        bench.silentAtLoad = c.silentAtLoad;
        bench.silentFor = c.silentFor;
        std::atomic<bool> stop{false};
        const SweepOutcome out = RunSweep(bench, Unattended(4), stop, {});

        EXPECT_EQ(out.end, c.end);
        EXPECT_EQ(out.failure, c.failure);
        // The silent-board flag is set only by the failure that the missing telemetry caused.
        EXPECT_EQ(out.silentBoard, c.end == SweepEnd::Failed);
        ASSERT_EQ(out.run.points.size(), c.pointsTaken);
        EXPECT_EQ(bench.Commands().back(), kOff) << "the load goes off whatever ended the run";
        const std::vector<std::uint32_t> atLoad = bench.BoardTimeAtLoadCommands();
        std::uint32_t previous = 0;
        for (const measure::SweepPoint& p : out.run.points) {
            SCOPED_TRACE(p.index);
            // boardTimeAtLoad_[i] is the board time when step i's load command arrived, because
            // each step sends exactly one load command in order.
            EXPECT_GT(p.values.Time, atLoad.at(static_cast<std::size_t>(p.index))) << "a line from after the command";
            EXPECT_GT(p.values.Time, previous) << "no line shared with the previous point";
            EXPECT_GE(p.samples, 1);
            previous = p.values.Time;
        }
    }
}

// An averaging time of 0 takes one new line. An averaging time of 10 "seconds" takes as many lines
// as arrive in that window.
TEST(SweepRun, UnattendedPointIsTheMeanOfTheLinesOfItsAveragingTime) {
    struct Case {
        double average;  // in the run's "seconds"
        bool severalLines;
    };
    for (const Case c : {Case{0, false}, Case{10, true}}) {
        SCOPED_TRACE(c.average);
        FakeBench bench;
        // TCold alternates between 20 and 21 K line by line: the mean of n lines in a row lies
        // within 0.5 / n of 20.5.
        bench.dTDrift = [](int n) { return static_cast<double>(n % 2); };
        std::atomic<bool> stop{false};
        SweepOptions options = Unattended(2);
        options.averageSeconds = c.average;
        const SweepOutcome out = RunSweep(bench, options, stop, {});
        ASSERT_EQ(out.end, SweepEnd::Completed) << out.failure;
        ASSERT_EQ(out.run.points.size(), 2u);
        for (const measure::SweepPoint& p : out.run.points) {
            if (!c.severalLines) {
                EXPECT_EQ(p.samples, 1) << "no averaging time: the first new line";
                // The scatter of a single sample is reported as NaN, not as 0.
                EXPECT_TRUE(std::isnan(p.spread.TCold)) << "the scatter of one line is unknown";
                EXPECT_TRUE(std::isnan(p.dTRatePerMin));
                continue;
            }
            ASSERT_GE(p.samples, 2);
            EXPECT_NEAR(p.values.TCold, 20.5, 0.5 / p.samples + 1e-5);
            // Deviations of about ±0.5 give a sample standard deviation of sqrt(n / (4 (n - 1))).
            // For n = 2 that is sqrt(0.5) ≈ 0.707.
            EXPECT_NEAR(p.spread.TCold, std::sqrt(p.samples / (4.0 * (p.samples - 1))), 0.5 / p.samples + 1e-6);
            // THot is a constant 100 in the bench, so all the scatter of dT comes from TCold.
            EXPECT_NEAR(p.spread.dT, p.spread.TCold, 1e-6);
            EXPECT_EQ(p.spread.UGen, 0) << "a steady reading has no scatter";
            // With two points the levels are 0 and 255, which give a current of 0 and 2 / (2 + 1 /
            // 2.55).
            EXPECT_FLOAT_EQ(p.values.IGen, static_cast<float>(p.loadLevel == 0 ? 0.0 : 2.0 / (2.0 + 1.0 / 2.55)));
            EXPECT_FALSE(std::isnan(p.dTRatePerMin));
        }
    }
}

// In unattended mode the reading starts as soon as the stabilisation time has passed. The
// countdown shows 2 and then 1, then the step switches to averaging instead of showing 0 for
// another "second".
TEST(SweepRun, UnattendedPointIsReadAfterItsStabilisationTimeNotASecondLater) {
    FakeBench bench;
    std::atomic<bool> stop{false};
    SweepOptions options = Unattended(2, 2);
    // A "second" of 50 ms makes a late thread wake-up unlikely to skip the first countdown value.
    options.second = 50ms;
    options.averageSeconds = 0;
    std::vector<std::vector<long long>> countdowns(2);
    std::vector<bool> averaged(2, false);
    measure::SweepObserver observer;
    observer.progress = [&](const SweepProgress& p) {
        // Averaging reports are kept apart from countdown reports, so the countdown values can be
        // checked on their own.
        if (p.averaging) averaged.at(p.step) = true;
        else countdowns.at(p.step).push_back(p.secondsLeft);
    };
    const SweepOutcome out = RunSweep(bench, options, stop, observer);
    ASSERT_EQ(out.end, SweepEnd::Completed) << out.failure;
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        ASSERT_FALSE(countdowns[step].empty());
        EXPECT_EQ(countdowns[step].front(), 2);
        // The window's countdown shows 0 for a whole further second; this one ends at 1.
        for (long long left : countdowns[step]) EXPECT_GE(left, 1);
        EXPECT_TRUE(averaged[step]);
        EXPECT_GE(out.run.points[step].waitSeconds, 2.0);
    }
}

// Runs the sweep on the engine's thread. It checks that a second Start is refused while a run is
// active, that Stop and Join end the run, and that the same engine can start again afterwards.
TEST(SweepEngineThread, RunsOnItsOwnThreadStopsOnRequestAndJoins) {
    FakeBench bench;
    measure::SweepEngine engine;
    std::mutex m;
    std::condition_variable cv;
    bool waiting = false;
    std::optional<SweepOutcome> finished;
    measure::SweepObserver observer;
    // The test thread waits for step 1's first report. This proves step 0's point was taken before
    // the stop.
    observer.progress = [&](const SweepProgress& p) {
        if (p.step != 1) return;
        std::lock_guard lock(m);
        waiting = true;
        cv.notify_all();
    };
    // Step 0 is quick; step 1 waits far longer than any stall between its first report and the
    // stop.
    auto live = std::make_shared<measure::LiveSweepValues>();
    live->points = 10;
    live->settleSeconds = 0;
    // Raising the stabilisation time when step 1's load moves makes step 1 wait far longer than
    // the test. Only the stop can end it.
    observer.loadMoved = [live](int step, std::uint8_t) {
        if (step == 1) live->settleSeconds = 100000;
    };
    SweepOptions options = Quick(10);
    options.live = live;
    ASSERT_TRUE(engine.Start(bench, options, observer, [&](const SweepOutcome& o) {
        std::lock_guard lock(m);
        finished = o;
        cv.notify_all();
    }));
    {
        std::unique_lock lock(m);
        // The 10-second limit guards against a run that never reaches step 1.
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return waiting; }));
    }
    EXPECT_TRUE(engine.Running());
    EXPECT_FALSE(engine.Start(bench, Quick(2), {}, {})) << "one run at a time";
    engine.Stop();
    ASSERT_TRUE(engine.Join(measure::SweepEngine::kStopLimit));
    EXPECT_FALSE(engine.Running());
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->end, SweepEnd::Stopped);
    // Only step 0 was completed before the stop.
    EXPECT_EQ(finished->run.points.size(), 1u);
    EXPECT_EQ(bench.Commands().back(), kOff);

    // The same engine runs again once the first run has ended.
    finished.reset();
    // This completion callback does not notify the condition variable. Join alone waits for the
    // run to end.
    ASSERT_TRUE(engine.Start(bench, Quick(2), {}, [&](const SweepOutcome& o) {
        std::lock_guard lock(m);
        finished = o;
    }));
    ASSERT_TRUE(engine.Join(measure::SweepEngine::kStopLimit));
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->end, SweepEnd::Completed);
}

// Leaving the scope destroys the engine mid-run. The destructor must stop the run, wait for the
// completion callback, and leave the load off. Otherwise ten steps of 101 "seconds" would still be
// running.
TEST(SweepEngineThread, DestroyedDuringARunStopsAndJoins) {
    FakeBench bench;
    std::atomic<bool> ended{false};
    {
        measure::SweepEngine engine;
        ASSERT_TRUE(engine.Start(bench, Quick(10, 100), {}, [&](const SweepOutcome&) { ended = true; }));
    }
    // The completion callback has already run by the time the destructor returns.
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(bench.Commands().back(), kOff);
}

}  // namespace
}  // namespace kelvara::test
