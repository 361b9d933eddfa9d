// The prompt-and-echo handshake end to end against an in-process board: what goes on the wire,
// in what order, and what SendCommand answers when the board does not play along.
#include <gtest/gtest.h>

#include <chrono>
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

// A board and a device connected to it, with the routines running.
struct Bench {
    explicit Bench(BoardScript script = {.prompt = true, .echo = true, .answers = kelvara::test::Km7240Answers()})
        : board(std::move(script)), device(board.Driver()) {
        device.SetConnectionType(ctDirectFTDI_ByDescriptor);
        EXPECT_TRUE(device.AfterConnect.WaitFor(2000)) << "the link monitor did not connect";
        // The routines start right after the connection, in the same monitor cycle.
        for (int i = 0; i < 100 && diag.CountKind(27) < 2; ++i) std::this_thread::sleep_for(5ms);
        EXPECT_EQ(diag.CountKind(27), 2);
    }
    DiagCapture diag;
    ScriptedBoard board;
    TTesselDevice device;
};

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

TEST(SendCommand, BoardThatNeverEchoesGivesFalseAfter2000MsAndRunsOnRepeating) {
    Bench bench({.prompt = true, .echo = false, .answers = {}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bench.device.SendCommand("16"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1990ms);
    EXPECT_LT(took, 2500ms);

    // One message per run of 500 ms, with the command as its value; the runs go on.
    const int afterCall = bench.diag.Count(kNoEcho);
    EXPECT_GE(afterCall, 3);
    EXPECT_LE(afterCall, 4);
    EXPECT_TRUE(Eventually([&] { return bench.diag.Count(kNoEcho) > afterCall; }, 1000ms));
    for (const auto& m : bench.diag.Messages()) {
        if (m.text == kNoEcho) {
            EXPECT_EQ(m.value, "16");
        }
    }
    // Only the first character is ever tried, once per run, and no closing CR.
    const std::string wire = bench.board.Driver()->Wire();
    EXPECT_EQ(wire.find('6'), std::string::npos);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), '\r'), 1);
}

TEST(SendCommand, BoardThatNeverPromptsGetsOnlyTheOpeningCr) {
    Bench bench({.prompt = false, .echo = true, .answers = {}});
    EXPECT_FALSE(bench.device.SendCommand("19"));
    EXPECT_EQ(bench.board.Driver()->Wire(), "\r");
    EXPECT_TRUE(bench.device.PromptAwaited.IsSet());
    EXPECT_EQ(bench.diag.Count(kNoEcho), 0);
}

TEST(SendCommand, NewCommandReplacesOneStillBeingRepeated) {
    Bench bench({.prompt = true, .echo = false, .answers = kelvara::test::Km7240Answers()});
    EXPECT_FALSE(bench.device.SendCommand("16"));
    const auto repeatsOfOld = bench.board.Driver()->Wire().size();

    // The writer goes on repeating; a new command takes LastCmd over. Its opening CR first
    // closes the entry the old runs left open on the board, so the board may need the next CR
    // to prompt again: the new command gets through by the second call at the latest.
    bench.board.Protocol().SetEcho(true);
    bool sent = bench.device.SendCommand("19 1");
    if (!sent) sent = bench.device.SendCommand("19 1");
    EXPECT_TRUE(sent);
    EXPECT_EQ(bench.device.LastCmd(), "19 1");
    ASSERT_TRUE(Eventually([&] {
        const auto c = bench.board.Protocol().Commands();
        return !c.empty() && c.back() == "19 1";
    }));
    // Nothing of the old command was sent after the new one took over.
    const std::string wire = bench.board.Driver()->Wire();
    EXPECT_EQ(wire.find('6'), std::string::npos);
    EXPECT_GT(wire.size(), repeatsOfOld);
    EXPECT_TRUE(bench.device.CurrentLevelSignal.WaitFor(1000));
    EXPECT_EQ(bench.device.CurrentLevel(), 0);
}

TEST(SendCommand, CommandLongerThan31CharactersIsRefusedAtOnce) {
    Bench bench;
    ASSERT_TRUE(bench.device.SendCommand("16"));
    ASSERT_TRUE(Eventually([&] { return bench.board.Driver()->Wire() == "\r16\r"; }));

    const std::string longCommand(32, '7');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bench.device.SendCommand(longCommand.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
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
    const int writes = driver->WriteCalls();
    const int polls = driver->PollCalls();
    std::this_thread::sleep_for(300ms);
    // Spinning would make these hundreds of thousands; pausing 20-50 ms makes them tens.
    EXPECT_LT(driver->WriteCalls() - writes, 300);
    EXPECT_LT(driver->PollCalls() - polls, 100);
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
    // The board prompts but never echoes, so the Write routine keeps retrying with the prompt
    // of this link; once the cable goes, that prompt must be dropped, or the old command would be
    // typed into the next link without an opening CR.
    Bench bench({.prompt = true, .echo = false, .answers = kelvara::test::Km7240Answers()});
    EXPECT_FALSE(bench.device.SendCommand("16"));
    EXPECT_TRUE(bench.device.PromptReceived.IsSet());

    bench.board.Driver()->Unplug();
    ASSERT_TRUE(Eventually([&] { return !bench.device.Connected(); }, 2000ms));
    EXPECT_TRUE(Eventually([&] {
        return !bench.device.PromptReceived.IsSet() && !bench.device.PromptAwaited.IsSet();
    }, 2000ms));
}
