// The bench session as a front meets it: a board found and brought into the console's state,
// its lines with their one stamp, commands with their outcome, and a teardown that leaves the
// load off whatever was running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "measure/BenchSession.h"
#include "measure/StartupCommands.h"
#include "support/DiagCapture.h"
#include "support/Eventually.h"
#include "support/ScriptedBoard.h"

namespace kelvara::measure {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBoard;

// A board that sends a telemetry line every 10 ms while it lives, hot side rising by 0.5 K a line.
class TalkingBoard {
public:
    TalkingBoard() {
        talker_ = std::thread([this] {
            unsigned time = 1000;
            while (!stop_.load()) {
                board_.Send(test::TelemetryLine(time, 20.0 + 0.5 * (time - 1000), 15.0));
                ++time;
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~TalkingBoard() {
        stop_.store(true);
        talker_.join();
    }
    ScriptedBoard& Board() { return board_; }
    BenchSession::DeviceFactory Factory() {
        return [driver = board_.Driver()] {
            auto device = std::make_unique<TTesselDevice>(driver);
            device->SetMonitorCycleMs(10);
            return device;
        };
    }

private:
    ScriptedBoard board_;
    std::atomic<bool> stop_{false};
    std::thread talker_;
};

// The commands the console typed, each as the text between its CRs.
std::vector<std::string> CommandsTyped(const ScriptedBoard& board) {
    std::vector<std::string> commands;
    std::string current;
    for (const std::string& e : board.Events()) {
        if (e.rfind("console:", 0) != 0) continue;
        const char c = e.back();
        if (c == '\r') {
            if (!current.empty()) commands.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // SendCommand returns once the last echo is in; its closing CR may still be on its way.
    if (!current.empty()) commands.push_back(current);
    return commands;
}

const std::atomic<bool> kNoStop{false};

TEST(BenchSession, PrepareBringsTheBoardIntoTheConsolesStateAndTellsWhoItIs) {
    TalkingBoard talking;
    BenchSession session({}, talking.Factory());
    std::string error;
    ASSERT_TRUE(session.Prepare(5s, kNoStop, &error)) << error;

    const std::vector<std::string> typed = CommandsTyped(talking.Board());
    EXPECT_EQ(typed, std::vector<std::string>(kStartupCommands.begin(), kStartupCommands.end()));

    const BoardIdentity id = session.Identity();
    EXPECT_TRUE(id.connected);
    ASSERT_TRUE(id.limits.has_value());
    // "<08 0-5.0 300.0 60": the dash opens the figures.
    EXPECT_FLOAT_EQ(id.limits->hotMin, 5.0);
    EXPECT_FLOAT_EQ(id.limits->hotMax, 300.0);
    EXPECT_FLOAT_EQ(id.limits->coldMin, 2.5);
    EXPECT_FLOAT_EQ(id.limits->coldMax, 80.0);
    EXPECT_EQ(id.hotLimitTime, 60);
    EXPECT_EQ(id.coldLimitTime, 30);
    EXPECT_FLOAT_EQ(id.rGenOhm, 0.25f);
    EXPECT_FLOAT_EQ(id.rLoadOhm, 0.5f);
    EXPECT_FLOAT_EQ(id.hotSensorFactor, 1.5f);
    EXPECT_FLOAT_EQ(id.coldSensorFactor, 2.5f);
    // "<16 0" is PC control, "<19 00" the low range.
    EXPECT_TRUE(id.pcMode);
    EXPECT_TRUE(id.lowCurrentRange);
    EXPECT_EQ(id.couples, kDefaultCouples);
}

TEST(BenchSession, PrepareNamesWhatIsMissing) {
    {
        // A board that answers but never sends telemetry.
        ScriptedBoard silent;
        BenchSession session({}, [driver = silent.Driver()] {
            auto device = std::make_unique<TTesselDevice>(driver);
            device->SetMonitorCycleMs(10);
            return device;
        });
        std::string error;
        EXPECT_FALSE(session.Prepare(300ms, kNoStop, &error));
        EXPECT_EQ(error, "the board sends no telemetry (none within 0.3 s)");
    }
    {
        // A board that echoes nothing: the first start-up command is not taken.
        ScriptedBoard mute(test::BoardScript{.prompt = true, .echo = false, .answers = test::Km7240Answers()});
        BenchSession session({}, [driver = mute.Driver()] {
            auto device = std::make_unique<TTesselDevice>(driver);
            device->SetMonitorCycleMs(10);
            device->SetEntryCloseWaitMs(50);
            return device;
        });
        std::string error;
        EXPECT_FALSE(session.Prepare(300ms, kNoStop, &error));
        EXPECT_EQ(error, "the board did not take the command \"16\"");
    }
    {
        // Told to stop while it waits for a board that never comes.
        BenchSession session(BoardChoice{.description = "no such board", .serial = {}, .location = {}}, [] {
            auto device = std::make_unique<TTesselDevice>(std::make_shared<test::FakeUsbSerialDriver>());
            device->SetMonitorCycleMs(10);
            return device;
        });
        std::atomic<bool> stop{true};
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(session.Prepare(10s, stop, &error));
        EXPECT_EQ(error, "stopped");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    }
}

TEST(BenchSession, EachLineReachesObserversWithTheStampCurrentCarries) {
    TalkingBoard talking;
    BenchSession session({}, talking.Factory());
    std::string error;
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(session.Prepare(5s, kNoStop, &error)) << error;

    std::mutex mutex;
    std::vector<BenchSnapshot> seen;
    std::atomic<int> throwerCalls{0};
    BenchSession::LineObservation thrower = session.ObserveLines([&](const BenchSnapshot&) {
        ++throwerCalls;
        throw std::runtime_error("a front's bug");
    });
    BenchSession::LineObservation observer = session.ObserveLines([&](const BenchSnapshot& line) {
        std::lock_guard lock(mutex);
        seen.push_back(line);
    });
    test::DiagCapture diag;
    const std::uint64_t start = session.Current().line;
    ASSERT_TRUE(session.WaitForLineAfter(start + 5, 5s));
    // The session hears each line just before the observers do.
    const BenchSnapshot current = session.Current();
    ASSERT_TRUE(test::Eventually([&] {
        std::lock_guard lock(mutex);
        return !seen.empty() && seen.back().line >= current.line;
    }, 5s));
    observer.Reset();

    std::lock_guard lock(mutex);
    ASSERT_GE(seen.size(), 5u);
    // The throwing observer was called once, then left out; the other kept hearing every line.
    EXPECT_EQ(throwerCalls.load(), 1);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].line, seen[i - 1].line + 1);
        EXPECT_GE(seen[i].values.Captured, seen[i - 1].values.Captured);
        EXPECT_EQ(seen[i].values.Time, seen[i - 1].values.Time + 1);
    }
    EXPECT_GT(seen.front().values.Captured, before);
    EXPECT_LE(seen.back().values.Captured, std::chrono::system_clock::now());
    // Current is one of those lines, stamp and all.
    bool found = false;
    for (const BenchSnapshot& s : seen)
        if (s.line == current.line) {
            found = true;
            EXPECT_EQ(s.values.Captured, current.values.Captured);
            EXPECT_EQ(s.values.Time, current.values.Time);
            EXPECT_FLOAT_EQ(s.values.THot, current.values.THot);
        }
    std::string lines;
    for (const BenchSnapshot& s : seen) lines += " " + std::to_string(s.line);
    EXPECT_TRUE(found) << "line " << current.line << " among" << lines;
}

TEST(BenchSession, SubmittedCommandsReportTheirOutcomeInOrder) {
    TalkingBoard talking;
    BenchSession session({}, talking.Factory());
    std::string error;
    ASSERT_TRUE(session.Prepare(5s, kNoStop, &error)) << error;

    std::mutex mutex;
    std::vector<CommandOutcome> outcomes;
    const auto note = [&](const CommandOutcome& o) {
        std::lock_guard lock(mutex);
        outcomes.push_back(o);
    };
    ASSERT_TRUE(session.Identity().pcMode);
    session.Submit("16 1", CommandOrigin::Operator, note);
    session.Submit(std::string(40, '1'), CommandOrigin::Service, note);   // longer than the board takes
    session.Submit("19 1", CommandOrigin::Operator, note);
    ASSERT_TRUE(test::Eventually([&] {
        std::lock_guard lock(mutex);
        return outcomes.size() == 3;
    }, 10s));
    EXPECT_EQ(outcomes[0].text, "16 1");
    EXPECT_TRUE(outcomes[0].confirmed);
    EXPECT_FALSE(outcomes[1].confirmed);
    EXPECT_EQ(outcomes[1].origin, CommandOrigin::Service);
    EXPECT_EQ(outcomes[2].text, "19 1");
    EXPECT_TRUE(outcomes[2].confirmed);
    // The board's answers reached what the session tells.
    EXPECT_TRUE(test::Eventually([&] { return !session.Identity().pcMode && !session.Identity().lowCurrentRange; }, 5s));
    EXPECT_EQ(session.CommandsPending(), 0u);
}

TEST(BenchSession, EndingDuringASweepLeavesTheLoadOff) {
    TalkingBoard talking;
    auto session = std::make_unique<BenchSession>(BoardChoice{}, talking.Factory());
    std::string error;
    ASSERT_TRUE(session->Prepare(5s, kNoStop, &error)) << error;

    std::atomic<bool> loadOn{false};
    SweepOptions options;
    options.points = 10;
    options.settleSeconds = 60;   // still waiting on its first point when the session ends
    SweepObserver observer;
    observer.loadMoved = [&](int step, std::uint8_t) {
        if (step == 0) loadOn.store(true);
    };
    ASSERT_TRUE(session->StartSweep(options, observer, nullptr));
    EXPECT_FALSE(session->EnginesIdle());
    // One run drives the load at a time.
    EXPECT_FALSE(session->StartCampaign(CampaignOptions{}, CampaignObserver{}));
    ASSERT_TRUE(test::Eventually([&] { return loadOn.load(); }, 5s));

    const auto t0 = std::chrono::steady_clock::now();
    session.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    const std::vector<std::string> typed = CommandsTyped(talking.Board());
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.back(), "06 0 2 20 00");
}

TEST(BenchSession, ReportedLimitsAndCouplesHaveOneRule) {
    EXPECT_FALSE(ReportedLimits(0, 0, 0, 0).has_value());
    const auto limits = ReportedLimits(0, 300, 0, 0);
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->hotMax, 300);
    const struct {
        int n, expected;
    } cases[] = {{0, kDefaultCouples}, {-3, kDefaultCouples}, {1, 1}, {31, 31}};
    for (const auto& c : cases) EXPECT_EQ(CouplesOrDefault(c.n), c.expected) << c.n;
}

}  // namespace
}  // namespace kelvara::measure
