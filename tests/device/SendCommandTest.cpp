// The prompt-and-echo handshake end to end against an in-process board: what goes on the wire,
// in what order, and what SendCommand answers when the board does not play along.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "support/DiagCapture.h"
#include "support/Eventually.h"
#include "support/ScriptedBoard.h"

using namespace std::chrono_literals;
using kelvara::test::BoardScript;
using kelvara::test::DiagCapture;
using kelvara::test::Eventually;
using kelvara::test::ScriptedBoard;

namespace {

const char* const kNoEcho = "нет подтверждения эхо LastCmd";

// A board and a device connected to it, with the routines running. The link monitor runs a short
// cycle so that the connection does not wait for the product's 500 ms.
struct Bench {
    explicit Bench(BoardScript script = {.prompt = true, .echo = true, .answers = kelvara::test::Km7240Answers()})
        : board(std::move(script)), device(board.Driver()) {
        device.SetMonitorCycleMs(10);
        device.SetConnectionType(ctDirectFTDI_ByDescriptor);
        EXPECT_TRUE(device.AfterConnect.WaitFor(5000)) << "the link monitor did not connect";
        // The routines start right after the connection, in the same monitor cycle.
        EXPECT_TRUE(Eventually([&] { return diag.CountKind(27) == 2; }, 5000ms));
    }
    DiagCapture diag;
    ScriptedBoard board;
    TTesselDevice device;
};

// Runs SendCommand on a thread of its own, so the test can watch the wire meanwhile.
std::future<bool> SendAsync(TTesselDevice& device, const char* command) {
    return std::async(std::launch::async, [&device, command] { return device.SendCommand(command); });
}

}  // namespace

TEST(SendCommand, EachCharacterGoesOutOnlyAfterThePreviousEcho) {
    Bench bench;
    bench.board.SetReplyDelay(20ms);  // a slow board shows whether the writer waits

    EXPECT_TRUE(bench.device.SendCommand("16"));
    ASSERT_TRUE(Eventually([&] { return bench.board.Driver()->Wire() == "\r16\r"; }));
    const std::vector<std::string> expected = {"console:\r", "board:>", "console:1", "board:1",
                                               "console:6", "board:6", "console:\r", "board:<16 0\r\n"};
    ASSERT_TRUE(Eventually([&] { return bench.board.Events().size() >= expected.size(); }));
    EXPECT_EQ(bench.board.Events(), expected);
    EXPECT_EQ(bench.device.LastCmd(), "16");
    EXPECT_TRUE(bench.device.PCModeSignal.WaitFor(1000));
    EXPECT_EQ(bench.device.PCMode(), 1);
    EXPECT_EQ(bench.diag.Count(kNoEcho), 0);
}

TEST(SendCommand, BackToBackCommandsLoseNeitherClosingCrNorAnswer) {
    Bench bench;
    const int purgesBefore = bench.board.Driver()->PurgeCount();
    for (int round = 0; round < 20; ++round) {
        bench.device.SetTMin(0, 0);
        bench.device.Values.RGen = 0;
        bench.device.Values.HotSensorFactor = 0;
        for (const char* command : {"16", "08 0", "41", "40"})
            EXPECT_TRUE(bench.device.SendCommand(command)) << command;
        EXPECT_TRUE(Eventually([&] {
            return bench.device.GetTMin(0) == 5.0f && bench.device.Values.RGen.load() == 0.25f &&
                   bench.device.Values.HotSensorFactor.load() == 1.5f;
        })) << "round " << round;
    }
    EXPECT_EQ(bench.board.Protocol().Commands().size(), 80u);
    EXPECT_EQ(bench.board.Driver()->PurgeCount(), purgesBefore);
}

TEST(SendCommand, EmptyCommandIsDoneWhenThePromptArrives) {
    Bench bench;
    EXPECT_TRUE(bench.device.SendCommand(""));
    EXPECT_TRUE(Eventually([&] { return bench.board.Driver()->Wire() == "\r\r"; }));
    EXPECT_EQ(bench.board.Protocol().Commands(), std::vector<std::string>{""});
}

// A board that misses one echo: the console types nothing more into that entry, not even a CR
// (which would execute the piece typed so far), waits for the board to close it, then types the
// command again in a fresh entry. The board executes the whole command once, and what follows
// goes through.
TEST(SendCommand, AMissedEchoGivesUpTheEntryAndTheCommandGoesAgainInAFreshOne) {
    struct Case {
        int droppedEcho;       // which character's echo the board leaves out, 1-based
        const char* typedFirst;
    };
    for (const Case c : {Case{1, "0"}, Case{2, "08"}, Case{4, "08 1"}}) {
        SCOPED_TRACE(c.droppedEcho);
        Bench bench;
        // Longer than the echo wait, as the board's own. A Write routine woken late can still be
        // watching for the echo of "0" when "<ERROR-02" comes: a character of an answer is no echo.
        bench.board.SetEntryTimeout(700ms);
        bench.board.Protocol().DropEchoOf(c.droppedEcho);

        EXPECT_TRUE(bench.device.SendCommand("08 1"));
        EXPECT_TRUE(bench.device.SendCommand("16"));
        EXPECT_TRUE(bench.device.SendCommand("41"));
        ASSERT_TRUE(Eventually([&] { return bench.board.Protocol().Commands().size() == 3; }));
        EXPECT_EQ(bench.board.Protocol().Commands(), (std::vector<std::string>{"08 1", "16", "41"}));
        EXPECT_EQ(bench.board.Driver()->Wire(), "\r" + std::string(c.typedFirst) + "\r08 1\r\r16\r\r41\r");
        EXPECT_EQ(bench.diag.Count(kNoEcho), 1);
        EXPECT_TRUE(bench.device.PCModeSignal.WaitFor(1000));
    }
}

// The board closes the spoiled entry only after SendCommand's 2 s are over (its own time-out is
// longer): the caller has its false by then, and the command is dropped, never executed behind
// its back.
TEST(SendCommand, ACommandWhoseCallerGaveUpIsNeverTypedAgain) {
    Bench bench;
    bench.board.Protocol().DropEchoOf(2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bench.device.SendCommand("08 1"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1990ms);
    EXPECT_EQ(bench.board.Driver()->Wire(), "\r08");

    // The board's entry time-out, now that the caller has given up. Once the console has seen the
    // entry closed, nothing of the old command may follow: no opening CR for it either.
    ASSERT_TRUE(bench.board.Protocol().AbandonEntry());
    bench.board.Send("<ERROR-02\r\n");
    ASSERT_TRUE(Eventually([&] { return bench.device.EntryClosed.IsSet(); }, 5000ms));
    EXPECT_FALSE(Eventually([&] { return bench.board.Driver()->Wire() != "\r08"; }, 300ms));
    EXPECT_TRUE(bench.device.SendCommand("16"));
    ASSERT_TRUE(Eventually([&] { return !bench.board.Protocol().Commands().empty(); }));
    EXPECT_EQ(bench.board.Protocol().Commands(), std::vector<std::string>{"16"});
    EXPECT_EQ(bench.board.Driver()->Wire(), "\r08\r16\r");
}

// The board closed the entry but its error answer was lost: the console takes the entry as closed
// after its own bound and types the command again, since SendCommand still waits.
TEST(SendCommand, WithoutTheBoardsErrorTheEntryCountsAsClosedAfterABound) {
    Bench bench;
    bench.device.SetEntryCloseWaitMs(300);
    bench.board.Protocol().DropEchoOf(1);
    auto pending = SendAsync(bench.device, "19");
    ASSERT_TRUE(Eventually([&] { return bench.board.Driver()->Wire() == "\r1"; }));
    bench.board.Protocol().AbandonEntry();
    EXPECT_TRUE(pending.get());
    // SendCommand returns once the echoes are in; the closing CR follows.
    ASSERT_TRUE(Eventually([&] { return !bench.board.Protocol().Commands().empty(); }));
    EXPECT_EQ(bench.board.Driver()->Wire(), "\r1\r19\r");
    EXPECT_EQ(bench.board.Protocol().Commands(), std::vector<std::string>{"19"});
}

TEST(SendCommand, BoardThatNeverEchoesGivesFalseAndEachTryIsAFreshEntry) {
    Bench bench({.prompt = true, .echo = false, .answers = kelvara::test::Km7240Answers()});
    // The tries open entries 1.2 s apart, far from the moment SendCommand gives up: a try opened
    // just then would meet a caller that is gone and close its empty entry (as it should).
    bench.board.SetEntryTimeout(1200ms);
    const auto start = std::chrono::steady_clock::now();
    auto pending = SendAsync(bench.device, "16");
    EXPECT_FALSE(pending.get());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1990ms);
    EXPECT_LT(took, 5000ms);

    // One message per try, each with the command as its value; each try opened its own entry and
    // got no further than the first character; no entry was ever closed by the console.
    EXPECT_GE(bench.diag.Count(kNoEcho), 1);
    for (const auto& m : bench.diag.Messages()) {
        if (m.text == kNoEcho) {
            EXPECT_EQ(m.value, "16");
        }
    }
    const std::string tries = bench.board.Driver()->Wire();
    ASSERT_FALSE(tries.empty());
    for (std::size_t i = 0; i < tries.size(); i += 2) EXPECT_EQ(tries.substr(i, 2), "\r1") << tries;
    EXPECT_TRUE(bench.board.Protocol().Commands().empty());

    // Once the call has given up, the old command is not typed again: a new one follows at once.
    bench.board.Protocol().SetEcho(true);
    EXPECT_TRUE(Eventually([&] { return !bench.board.Protocol().EntryOpen(); }, 2000ms));
    EXPECT_TRUE(bench.device.SendCommand("19 1")) << bench.board.Driver()->Wire();
    ASSERT_TRUE(Eventually([&] { return !bench.board.Protocol().Commands().empty(); }));
    EXPECT_EQ(bench.board.Protocol().Commands(), std::vector<std::string>{"19 1"});
    EXPECT_EQ(bench.board.Driver()->Wire(), tries + "\r19 1\r");
    EXPECT_TRUE(bench.device.CurrentLevelSignal.WaitFor(1000));
    EXPECT_EQ(bench.device.CurrentLevel(), 0);
}

TEST(SendCommand, BoardThatNeverPromptsGetsOnlyTheOpeningCr) {
    Bench bench({.prompt = false, .echo = true, .answers = {}});
    EXPECT_FALSE(bench.device.SendCommand("19"));
    EXPECT_EQ(bench.board.Driver()->Wire(), "\r");
    EXPECT_TRUE(bench.device.PromptAwaited.IsSet());
    EXPECT_EQ(bench.diag.Count(kNoEcho), 0);
}

TEST(SendCommand, CommandLongerThan31CharactersIsRefusedAtOnce) {
    Bench bench;
    ASSERT_TRUE(bench.device.SendCommand("16"));
    ASSERT_TRUE(Eventually([&] { return bench.board.Driver()->Wire() == "\r16\r"; }));

    const std::string longCommand(32, '7');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bench.device.SendCommand(longCommand.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1900ms);  // not SendCommand's 2 s
    EXPECT_EQ(bench.device.LastCmd(), "16");
    EXPECT_FALSE(bench.device.CommandRequested.IsSet());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(bench.board.Driver()->Wire(), "\r16\r");
    EXPECT_EQ(bench.diag.Count("команда длиннее 31 символа не отправлена"), 1);

    // 31 characters still go.
    EXPECT_TRUE(bench.device.SendCommand(std::string(31, '7').c_str()));
}

TEST(SendCommand, RoutinesPauseWhileTheLinkIsDown) {
    Bench bench;
    auto driver = bench.board.Driver();
    driver->Unplug();
    ASSERT_TRUE(bench.device.LinkLost.WaitFor(700));

    // A command waiting for its opening CR, and one whose characters were due, on a link that
    // refuses every call at once: both routines must wait between tries, not loop on the driver.
    ASSERT_TRUE(bench.device.StoreLastCmd("16"));
    bench.device.CommandRequested.Set();
    bench.device.PromptReceived.Set();
    const auto start = std::chrono::steady_clock::now();
    const int writes = driver->WriteCalls();
    const int polls = driver->PollCalls();
    std::this_thread::sleep_for(300ms);
    const int moreWrites = driver->WriteCalls() - writes;
    const int morePolls = driver->PollCalls() - polls;
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Spinning would make these thousands a millisecond; pausing 20-50 ms makes them one every
    // 20-50 ms, however long the test thread slept.
    EXPECT_LT(moreWrites, elapsedMs) << elapsedMs << " ms";
    EXPECT_LT(morePolls, elapsedMs / 3) << elapsedMs << " ms";
}

TEST(SendCommand, WithoutALinkGivesFalseAfter2000Ms) {
    DiagCapture diag;
    auto driver = std::make_shared<kelvara::test::FakeUsbSerialDriver>();
    driver->Unplug();
    TTesselDevice device(driver);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.SendCommand("16"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1990ms);
    EXPECT_EQ(driver->Wire(), "");
}

TEST(SendCommand, APromptDoesNotOutliveTheLinkItCameOn) {
    // A prompt kept across a lost link would make the routine type into the next link without an
    // opening CR. The routine is given one as if it had just come, on a link about to go.
    Bench bench({.prompt = false, .echo = false, .answers = {}});
    bench.board.Driver()->Unplug();
    bench.device.PromptAwaited.Set();
    bench.device.PromptReceived.Set();
    ASSERT_TRUE(Eventually([&] { return !bench.device.Connected(); }, 5000ms));
    EXPECT_TRUE(Eventually([&] {
        return !bench.device.PromptReceived.IsSet() && !bench.device.PromptAwaited.IsSet();
    }, 2000ms));
    EXPECT_EQ(bench.board.Driver()->Wire(), "");
}

TEST(SendCommand, APromptAwaitedOnALinkLostWhileTheRoutineSleptServesNoLaterLink) {
    // The routine sleeps on its signals, so a link can go and come back without waking it. The
    // first prompt of the new link must not pass for the answer to a CR sent on the old one.
    Bench bench({.prompt = false, .echo = false, .answers = {}});
    bench.device.StoreLastCmd("16");
    bench.device.PromptAwaited.Set();
    const std::uint64_t links = bench.device.LinksOpened();
    bench.board.Driver()->Unplug();
    ASSERT_TRUE(Eventually([&] { return !bench.device.Connected(); }, 5000ms));
    bench.board.Driver()->Plug();
    ASSERT_TRUE(Eventually([&] { return bench.device.Connected() && bench.device.LinksOpened() > links; }, 5000ms));
    bench.board.Driver()->Deliver(">");
    EXPECT_TRUE(Eventually([&] {
        return !bench.device.PromptReceived.IsSet() && !bench.device.PromptAwaited.IsSet();
    }, 2000ms));
    EXPECT_EQ(bench.board.Driver()->Wire(), "");
}

// A write that timed out with nothing written reports success with a short count. Taken as sent,
// the opening CR would leave the routine waiting for a prompt that never comes; the routine sees
// the short write and sends the CR again.
TEST(SendCommand, AWriteThatWroteNothingIsTriedAgain) {
    class StallingDriver : public kelvara::test::FakeUsbSerialDriver {
    public:
        std::atomic<int> stallsLeft{0};
        kelvara::FtStatus Write(kelvara::FtHandle h, const void* buffer, std::uint32_t count,
                                std::uint32_t* written) override {
            if (stallsLeft > 0 && stallsLeft-- > 0) {
                *written = 0;
                return kelvara::kFtOk;
            }
            return FakeUsbSerialDriver::Write(h, buffer, count, written);
        }
    };
    DiagCapture diag;
    auto driver = std::make_shared<StallingDriver>();
    kelvara::test::BoardProtocol protocol({.prompt = true, .echo = true, .answers = kelvara::test::Km7240Answers()});
    driver->SetWriteHook([&](char c) { driver->Deliver(protocol.OnByte(c)); });
    TTesselDevice device(driver);
    device.SetMonitorCycleMs(10);
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    ASSERT_TRUE(device.AfterConnect.WaitFor(5000));
    ASSERT_TRUE(Eventually([&] { return diag.CountKind(27) == 2; }, 5000ms));

    driver->stallsLeft = 1;
    EXPECT_TRUE(device.SendCommand("16"));
    ASSERT_TRUE(Eventually([&] { return !protocol.Commands().empty(); }));
    EXPECT_EQ(driver->Wire(), "\r16\r");
    EXPECT_EQ(protocol.Commands(), std::vector<std::string>{"16"});
    driver->SetWriteHook(nullptr);
}
