/*
 * Runs RunCampaign and CampaignEngine against a FollowingBench, whose Commands() lists what the
 * engine sent, and checks the commands, the results and the files that come out. Options shrinks a
 * campaign to five points, no settling and 20 ms "seconds", so each test runs in a few real
 * seconds. Watch records what the observer is told and can raise the stop flag on entering a
 * chosen phase. CampaignFolder gives the tests that write result files a fresh folder. The cases
 * cover completion, restoring exactly what changed, setpoints never reached, a stop in each phase,
 * lost links and silence, refused plans, and the threaded engine.
 */
#include "measure/CampaignEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <unistd.h>

#include "FollowingBench.h"
#include "measure/ResultFiles.h"

namespace kelvara::measure {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::FollowingBench;
using testing::FollowingBenchSettings;

// The full restore for a bench that started as the FollowingBench default, with both setpoints at
// 25 C and both regulators stopped: the load off, both setpoints back to 25, then each regulator
// stopped.
const std::vector<std::string> kRestoreFromRoomTemperature = {"06 0 2 20 00", "30 0 , 25", "30 1 , 25", "30 0 0", "30 1 0"};

CampaignOptions Options(std::vector<CampaignStep> steps) {
    CampaignOptions o;
    o.plan.points = 5;
    o.plan.settleSeconds = 0;
    o.plan.toleranceK = 0.5;
    o.plan.reachTimeoutSeconds = 300;
    o.plan.steps = std::move(steps);
    // The second value is the HOT upper limit, which the refusal of a 250 C step quotes as 200.
    o.limits = SetpointLimits{0, 200, -20, 100};
    // One engine "second" lasts 20 ms, so reachTimeoutSeconds 300 is at most 6 s of real time.
    o.second = std::chrono::milliseconds(20);
    // How long a lost link or a silent board may last before the campaign fails; several tests
    // shorten it.
    o.linkLossLimit = std::chrono::seconds(5);
    return o;
}

// The load position of point index on an even spread over 0..255, using integer division. For 5
// points this gives 0, 63, 127, 191, 255. Positions 63 to 255 appear in the load commands as 3F,
// 7F, BF and FF, and position 0 appears as the same command the restore uses to take the load off.
int Position(int index, int points) { return (index * 255) / (points - 1); }

std::vector<std::string> Tail(const std::vector<std::string>& commands, std::size_t n) {
    // The last n commands, or all of them when fewer were sent, so a short list never moves the
    // iterator before begin.
    return {commands.end() - static_cast<std::ptrdiff_t>(std::min(n, commands.size())), commands.end()};
}

// What the observer saw: every point reported, each step finished, the phases in order.
struct Watch {
    std::vector<std::pair<int, int>> points;  // (step, index)
    std::vector<int> stepsDone;
    std::vector<CampaignPhase> phases;
    // The flag passed to RunCampaign as its stop signal, raised by the observer below.
    std::atomic<bool> stop{false};
    // The phase whose first progress report raises stop; left empty, the campaign is never
    // stopped.
    std::optional<CampaignPhase> stopAt;
    // The number of points reported when stop was raised, so a test can check that none came
    // after.
    std::size_t pointsWhenStopped = 0;

    CampaignObserver Observer() {
        CampaignObserver o;
        o.progress = [this](const CampaignProgress& p) {
            // A report is appended only when its phase differs from the previous one, so phases is
            // the sequence of phases entered, not one entry per report.
            if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
            // The !stop test makes this fire once, on the first report in the chosen phase.
            if (stopAt && p.phase == *stopAt && !stop) {
                pointsWhenStopped = points.size();
                stop = true;
            }
        };
        o.point = [this](int step, const SweepPoint& point) { points.emplace_back(step, point.index); };
        o.stepDone = [this](int step, const SweepRun&, const RunResults&) { stepsDone.push_back(step); };
        return o;
    }
};

class CampaignFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The pid and the test name keep concurrent runs and separate tests apart; anything left
        // from an earlier run is removed first.
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvara-campaign-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Every line of a file the campaign wrote in dir_, header included; a missing file gives an
    // empty list.
    std::vector<std::string> Lines(const char* name) const {
        std::ifstream in(dir_ / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path dir_;
};

TEST_F(CampaignFolder, EachStepReachesItsSetpointsAndSweepsThenTheBenchIsPutBack) {
    FollowingBench bench;
    ResultFiles files;
    ASSERT_TRUE(files.Open(dir_.string())) << files.Error();
    Watch watch;
    const CampaignOptions options = Options({{60, 20}, {80, 20}, {100, 20}});
    // With a ResultFiles pointer, RunCampaign also writes results.csv and points.csv into the
    // folder.
    const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer(), &files);

    ASSERT_EQ(out.end, CampaignEnd::Completed) << out.failure;
    EXPECT_TRUE(out.restored) << out.restoreFailure;
    ASSERT_EQ(out.runs.size(), 3u);
    EXPECT_THAT(watch.stepsDone, ElementsAreArray({0, 1, 2}));
    for (int step = 0; step < 3; ++step) {
        const SweepRun& run = out.runs[step];
        SCOPED_TRACE("step " + std::to_string(step + 1));
        EXPECT_EQ(run.hotSetC, options.plan.steps[step].hotC);
        ASSERT_EQ(run.points.size(), 5u);
        // Taken at the step's setpoints, not on the way there.
        for (const SweepPoint& p : run.points) EXPECT_NEAR(p.values.THot, run.hotSetC, 0.5);
        const RunResults& r = out.results[step];
        ASSERT_TRUE(r.S.has_value()) << r.S.reason;
        EXPECT_NEAR(*r.S.value, 0.0508, 0.0508 * 0.02);
        ASSERT_TRUE(r.R.has_value()) << r.R.reason;
        EXPECT_NEAR(*r.R.value, 1.5, 1.5 * 0.02);
    }

    const std::vector<std::string> commands = bench.Commands();
    ASSERT_GE(commands.size(), 5u);
    // A campaign first sends "16 0", then step 1's HOT and COLD setpoints, then starts the HOT and
    // then the COLD regulator.
    EXPECT_THAT(std::vector<std::string>(commands.begin(), commands.begin() + 5),
                ElementsAreArray({"16 0", "30 0 , 60", "30 1 , 20", "30 0 1", "30 1 1"}));
    EXPECT_THAT(Tail(commands, 5), ElementsAreArray(kRestoreFromRoomTemperature));
    // Each step's setpoints go out before its sweep moves the load.
    for (const char* setpoint : {"30 0 , 80", "30 0 , 100"}) {
        const auto at = std::find(commands.begin(), commands.end(), setpoint);
        ASSERT_NE(at, commands.end()) << setpoint;
        // "06 0 2 00 FF" is position 255, the last of each sweep, so finding it after a setpoint
        // shows that step's sweep ran after its setpoints went out.
        EXPECT_NE(std::find(at, commands.end(), "06 0 2 00 FF"), commands.end()) << setpoint;
    }

    // One header line, then one row per step (3) and one row per point (3 steps of 5).
    EXPECT_EQ(Lines("results.csv").size(), 1u + 3u);
    EXPECT_EQ(Lines("points.csv").size(), 1u + 15u);
}

TEST(CampaignEngine, PutsBackExactlyWhatItChanged) {
    struct Case {
        const char* why;
        FollowingBenchSettings bench;
        bool leave;
        std::vector<std::string> expectedTail;
        bool startsHot;
    };
    FollowingBenchSettings hotRunning;
    hotRunning.hotSetC = 50;
    hotRunning.hotRunning = true;
    hotRunning.coldSetC = 18.5f;
    // startsHot says whether the engine had to start HOT itself. With HOT already running at 50 C,
    // no "30 0 1" is sent, and the restore stops only COLD while putting both setpoints back.
    const Case cases[] = {
        {"both regulators stood", {}, false, kRestoreFromRoomTemperature, true},
        {"HOT ran at 50", hotRunning, false, {"06 0 2 20 00", "30 0 , 50", "30 1 , 18.5", "30 1 0"}, false},
        {"left at the last step", {}, true, {"06 0 2 00 FF", "06 0 2 20 00"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FollowingBench bench(c.bench);
        CampaignOptions options = Options({{60, 20}});
        options.plan.leaveAtLastStep = c.leave;
        Watch watch;
        const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer());
        ASSERT_EQ(out.end, CampaignEnd::Completed) << out.failure;
        const std::vector<std::string> commands = bench.Commands();
        const std::vector<std::string> tail = Tail(commands, c.expectedTail.size());
        if (c.leave) {
            // Nothing after the sweep but the load off: the setpoints and regulators stay.
            EXPECT_EQ(commands.back(), "06 0 2 20 00");
            // Searching back from the end finds the last full-load command; rfind at 0 is a prefix
            // test, so no "30 " setpoint or regulator command may come after it.
            const auto lastFull = std::find(commands.rbegin(), commands.rend(), "06 0 2 00 FF");
            ASSERT_NE(lastFull, commands.rend());
            for (auto it = commands.rbegin(); it != lastFull; ++it) EXPECT_EQ(it->rfind("30 ", 0), std::string::npos) << *it;
        } else {
            EXPECT_THAT(tail, ElementsAreArray(c.expectedTail));
        }
        // "30 0 1" starts the HOT regulator: once when it stood at the start, never when it
        // already ran.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "30 0 1"), c.startsHot ? 1 : 0);
    }
}

TEST(CampaignEngine, ASetpointNeverReachedEndsTheCampaignNamingTheStepAndWhat) {
    struct Case {
        const char* why;
        FollowingBenchSettings bench;
        const char* message;
    };
    FollowingBenchSettings weakHeater;
    weakHeater.hotCeilingC = 70;
    FollowingBenchSettings drifting;
    drifting.hotDriftKPerMin = 0.3;
    // The weak heater stalls at 70 C on step 2. The drifting bench never passes the steadiness
    // check, so it fails on step 1.
    const Case cases[] = {
        {"heater too weak", weakHeater, "step 2 (HOT 90 C, COLD 20 C): not at its setpoints within 60 s: THot 70.00 C is not within 0.5 K of 90.00 C"},
        {"drifting 0.3 K/min", drifting, "step 1 (HOT 60 C, COLD 20 C): not at its setpoints within 60 s: dT and U were not shown steady"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FollowingBench bench(c.bench);
        CampaignOptions options = Options({{60, 20}, {90, 20}});
        // Step 1 of the weak heater is steady after about 8 s: the rest is room for a stalled
        // machine, on which the bench's wall-clock time jumps ahead of the engine's look at it.
        options.plan.reachTimeoutSeconds = 60;
        Watch watch;
        const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer());
        EXPECT_EQ(out.end, CampaignEnd::Failed);
        EXPECT_THAT(out.failure, HasSubstr(c.message));
        // A failed campaign still puts the bench back in full.
        EXPECT_TRUE(out.restored) << out.restoreFailure;
        EXPECT_THAT(Tail(bench.Commands(), 5), ElementsAreArray(kRestoreFromRoomTemperature));
    }
}

TEST(CampaignEngine, StopInEveryPhaseEndsAtOnceAndPutsTheBenchBack) {
    // For each phase, Watch raises stop at that phase's first report. LinkLost is reached only
    // because the link drops for good at the third load command.
    for (CampaignPhase phase : {CampaignPhase::Reaching, CampaignPhase::Settling, CampaignPhase::Sweeping, CampaignPhase::LinkLost}) {
        SCOPED_TRACE(CampaignPhaseName(phase));
        FollowingBench bench;
        const bool linkDown = phase == CampaignPhase::LinkLost;
        if (linkDown) bench.DropLinkAtLoadCommand(3, std::nullopt);
        Watch watch;
        watch.stopAt = phase;
        const CampaignOutcome out = RunCampaign(bench, Options({{60, 20}, {90, 20}}), watch.stop, watch.Observer());
        EXPECT_EQ(out.end, CampaignEnd::Stopped) << out.failure;
        EXPECT_TRUE(watch.stop);
        // No point may be reported after stop was raised, and the stop comes before the first step
        // can finish.
        EXPECT_EQ(watch.points.size(), watch.pointsWhenStopped);  // no point after the stop
        EXPECT_TRUE(watch.stepsDone.empty());
        EXPECT_EQ(watch.phases.back(), CampaignPhase::Restoring);
        if (linkDown) {
            // With the link never back, the restore cannot be sent, so restored is false and the
            // reason names the lost link.
            EXPECT_FALSE(out.restored);
            EXPECT_THAT(out.restoreFailure, HasSubstr("link to the board is lost"));
        } else {
            EXPECT_TRUE(out.restored) << out.restoreFailure;
            EXPECT_THAT(Tail(bench.Commands(), 5), ElementsAreArray(kRestoreFromRoomTemperature));
        }
    }
}

TEST_F(CampaignFolder, ALinkLostDuringASweepPausesAndTheStepResumesWithNoPointLostOrDoubled) {
    FollowingBench bench;
    // The link stays down for 300 ms, well within the 5 s linkLossLimit, so the campaign pauses
    // and resumes rather than failing.
    bench.DropLinkAtLoadCommand(4, std::chrono::milliseconds(300));  // during the first sweep
    ResultFiles files;
    ASSERT_TRUE(files.Open(dir_.string())) << files.Error();
    Watch watch;
    const CampaignOptions options = Options({{60, 20}, {80, 20}});
    const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer(), &files);

    ASSERT_EQ(out.end, CampaignEnd::Completed) << out.failure;
    EXPECT_EQ(bench.Drops(), 1);
    EXPECT_NE(std::find(watch.phases.begin(), watch.phases.end(), CampaignPhase::LinkLost), watch.phases.end());
    // Each step's five points, each reported once and in order.
    std::vector<std::pair<int, int>> expected;
    for (int step = 0; step < 2; ++step)
        for (int i = 0; i < 5; ++i) expected.emplace_back(step, i);
    EXPECT_EQ(watch.points, expected);
    ASSERT_EQ(out.runs.size(), 2u);
    for (const SweepRun& run : out.runs) {
        ASSERT_EQ(run.points.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(run.points[i].index, i);
            // Read at its own load position, so not a value left over from before the loss.
            EXPECT_EQ(run.points[i].values.LoadLevel, Position(i, 5)) << "point " << i;
        }
    }
    // Back from the loss, the step's setpoints are sent again, and the sweep goes on from the
    // point the loss cut short: the board took each of the step's load positions once.
    const auto commands = bench.Commands();
    // Sent twice: once when step 1 starts, and once more when the link comes back.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "30 0 , 60"), 2);
    std::vector<std::string> firstStepLoads;
    for (const std::string& c : commands) {
        // Stopping at step 2's HOT setpoint keeps only the first step's load commands; rfind at 0
        // picks commands that start with "06 ".
        if (c == "30 0 , 80") break;
        if (c.rfind("06 ", 0) == 0) firstStepLoads.push_back(c);
    }
    // Position 0 (sent as the load off), then 63, 127, 191 and 255 in hex, then the load off after
    // the sweep: no position repeats even though the loss cut the sweep short.
    const std::vector<std::string> eachPositionOnce = {"06 0 2 20 00", "06 0 2 00 3F", "06 0 2 00 7F",
                                                       "06 0 2 00 BF", "06 0 2 00 FF", "06 0 2 20 00"};
    EXPECT_EQ(firstStepLoads, eachPositionOnce) << ::testing::PrintToString(commands);

    const auto points = Lines("points.csv");
    ASSERT_EQ(points.size(), 1u + 10u);
    std::set<std::string> keys;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The key is the text up to the second comma, a row's first two columns; a point written
        // twice would repeat it.
        const std::string key = points[i].substr(0, points[i].find(',', points[i].find(',') + 1));
        EXPECT_TRUE(keys.insert(key).second) << "doubled: " << key;
    }
}

TEST(CampaignEngine, ALinkLostForLongerThanTheLimitEndsTheCampaign) {
    FollowingBench bench;
    // The link drops at the second load command and never comes back.
    bench.DropLinkAtLoadCommand(2, std::nullopt);
    CampaignOptions options = Options({{60, 20}});
    options.linkLossLimit = std::chrono::milliseconds(300);
    // Both limits are 300 ms, so the campaign fails, and the restore gives up before the link
    // could return.
    options.reconnectWait = std::chrono::milliseconds(300);
    Watch watch;
    const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer());
    EXPECT_EQ(out.end, CampaignEnd::Failed);
    EXPECT_THAT(out.failure, HasSubstr("step 1 (HOT 60 C, COLD 20 C): the link to the board was lost for more than"));
    EXPECT_FALSE(out.restored);
    EXPECT_THAT(out.restoreFailure, HasSubstr("the link to the board is lost: \"06 0 2 20 00\""));
    EXPECT_THAT(out.restoreFailure, HasSubstr("could not be put back; the load may still be on"));
    // What it takes to put the bench back by hand, from the state the campaign found.
    EXPECT_EQ(out.restoreCommands, kRestoreFromRoomTemperature);
    // before keeps the state found at the start, from which restoreCommands was built.
    EXPECT_EQ(out.before.hotSetC, 25.0f);
}

TEST(CampaignEngine, ABoardBackWithinTheReconnectWaitIsPutBackAfterAFailedCampaign) {
    FollowingBench bench;
    // Gone longer than the campaign waits, but back before the restore gives up.
    bench.DropLinkAtLoadCommand(2, std::chrono::milliseconds(900));
    CampaignOptions options = Options({{60, 20}});
    options.linkLossLimit = std::chrono::milliseconds(300);
    // A 20 s reconnect wait outlasts the 900 ms outage, so the restore goes through after the
    // campaign has already failed.
    options.reconnectWait = std::chrono::seconds(20);
    Watch watch;
    const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer());
    EXPECT_EQ(out.end, CampaignEnd::Failed);
    EXPECT_TRUE(out.restored) << out.restoreFailure;
    EXPECT_EQ(Tail(bench.Commands(), 5), kRestoreFromRoomTemperature);
}

// A board that stops sending telemetry with the link up is waited for as for a lost link: the
// step goes on once it sends again, no point is made of the lines from before; silent for longer
// than the limit, the campaign fails naming the step.
TEST(CampaignEngine, ABoardFallenSilentPausesTheCampaignLikeALostLink) {
    struct Case {
        const char* what;
        // How long the board stays silent from its third load command; nullopt means silent for
        // good.
        std::optional<std::chrono::milliseconds> silence;
        CampaignEnd end;
        const char* failure;
    };
    const Case cases[] = {
        {"silent for a while", std::chrono::milliseconds(400), CampaignEnd::Completed, ""},
        {"silent for good", std::nullopt, CampaignEnd::Failed,
         "step 1 (HOT 60 C, COLD 20 C): the board sent no telemetry for more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FollowingBench bench;
        bench.SilenceAtLoadCommand(3, c.silence);  // during the first sweep
        CampaignOptions options = Options({{60, 20}});
        // 1.5 s is longer than the 400 ms silence, so the first case resumes; the second outlasts
        // it and fails.
        options.linkLossLimit = std::chrono::milliseconds(1500);
        Watch watch;
        const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer());
        EXPECT_EQ(out.end, c.end) << out.failure;
        EXPECT_THAT(out.failure, HasSubstr(c.failure));
        EXPECT_NE(std::find(watch.phases.begin(), watch.phases.end(), CampaignPhase::LinkLost), watch.phases.end());
        if (c.end != CampaignEnd::Completed) {
            // A step that failed keeps no run.
            EXPECT_TRUE(out.runs.empty());
            continue;
        }
        ASSERT_EQ(out.runs.size(), 1u);
        const SweepRun& run = out.runs[0];
        ASSERT_EQ(run.points.size(), 5u);
        for (std::size_t i = 1; i < run.points.size(); ++i)
            EXPECT_GT(run.points[i].values.Time, run.points[i - 1].values.Time) << "point " << i << " repeats a line";
        for (std::size_t i = 0; i < run.points.size(); ++i)
            EXPECT_EQ(run.points[i].values.LoadLevel, Position(static_cast<int>(i), 5)) << "point " << i;
    }
}

TEST(CampaignEngine, ABadPlanOrASilentBoardIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* why;
        std::vector<CampaignStep> steps;
        int points;
        bool telemetry;
        const char* message;
    };
    // Each plan fault is named in the refusal: the step and its value, too few points, or an empty
    // step list.
    const Case cases[] = {
        {"setpoint above the limit", {{60, 20}, {250, 20}}, 5, true, "step 2: hot_C 250 is above the board's HOT limit 200"},
        {"one point", {{60, 20}}, 1, true, "points: 1 is fewer than 3"},
        {"no steps", {}, 5, true, "steps: the list is empty"},
        {"no telemetry", {{60, 20}}, 5, false, "no telemetry from the board"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FollowingBenchSettings settings;
        settings.telemetry = c.telemetry;
        FollowingBench bench(settings);
        CampaignOptions options = Options(c.steps);
        options.plan.points = c.points;
        options.second = std::chrono::milliseconds(1);  // the wait for a first telemetry line is 5 "seconds"
        Watch watch;
        const CampaignOutcome out = RunCampaign(bench, options, watch.stop, watch.Observer());
        EXPECT_EQ(out.end, CampaignEnd::Refused);
        EXPECT_THAT(out.failure, HasSubstr(c.message));
        // Every refusal comes before the first command reaches the board.
        EXPECT_TRUE(bench.Commands().empty());
    }
}

// How many times the COLD regulator, the last a step starts, was started.
long Started(const FollowingBench& bench) {
    const auto commands = bench.Commands();
    // Counts "30 1 1", the command that starts the COLD regulator.
    return std::count(commands.begin(), commands.end(), "30 1 1");
}

TEST(CampaignEngine, OnItsOwnThreadItStopsWhenAskedOrDestroyedAndPutsTheBenchBack) {
    FollowingBenchSettings weakHeater;
    weakHeater.hotCeilingC = 40;  // never reaches 60: runs until stopped
    FollowingBench bench(weakHeater);
    {
        CampaignEngine engine;
        std::promise<void> reaching;
        // exchange lets only the first qualifying report set the promise, since a second set_value
        // on a promise throws.
        std::atomic<bool> told{false};
        CampaignObserver observer;
        observer.progress = [&](const CampaignProgress& p) {
            // Waiting for the setpoints: they were sent and the regulators started.
            if (p.phase == CampaignPhase::Reaching && Started(bench) == 1 && !told.exchange(true)) reaching.set_value();
        };
        ASSERT_TRUE(engine.Start(bench, Options({{60, 20}}), observer));
        // A second Start while a campaign is running is refused.
        EXPECT_FALSE(engine.Start(bench, Options({{60, 20}}), observer));
        ASSERT_EQ(reaching.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        engine.Stop();
        // Wait returns true once the campaign ends within the time given; Outcome is then
        // available.
        ASSERT_TRUE(engine.Wait(std::chrono::seconds(20)));
        EXPECT_FALSE(engine.Running());
        ASSERT_TRUE(engine.Outcome());
        EXPECT_EQ(engine.Outcome()->end, CampaignEnd::Stopped);
        EXPECT_THAT(Tail(bench.Commands(), 5), ElementsAreArray(kRestoreFromRoomTemperature));

        std::promise<void> secondStarted;
        std::atomic<bool> toldAgain{false};
        observer.progress = [&](const CampaignProgress& p) {
            // Started(bench) == 2 means COLD was started again, so the second campaign is already
            // waiting for its setpoints.
            if (p.phase == CampaignPhase::Reaching && Started(bench) == 2 && !toldAgain.exchange(true)) secondStarted.set_value();
        };
        ASSERT_TRUE(engine.Start(bench, Options({{60, 20}}), observer));
        ASSERT_EQ(secondStarted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }  // the engine goes while its second campaign runs
    // Destroying the engine stopped its running campaign and restored the bench before returning:
    // the tail is the full restore again, and HOT 60 was sent once per campaign.
    const auto commands = bench.Commands();
    EXPECT_THAT(Tail(commands, 5), ElementsAreArray(kRestoreFromRoomTemperature));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "30 0 , 60"), 2);
}

}  // namespace
}  // namespace kelvara::measure
