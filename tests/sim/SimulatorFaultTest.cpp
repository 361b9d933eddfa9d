// Fault modes, switched the way a test of the console switches them: through the control lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ControlCommands.h"
#include "SimulatorFixture.h"

namespace km7240sim {
namespace {

// A generous limit for waits that normally end far sooner; checks that something does not arrive
// use short fixed Collect windows instead.
constexpr int kLong = 5000;

// Keeps only the reply text, such as "ok faults=none"; the quit flag is read from ApplyControlLine
// directly.
std::string Control(Simulator& s, const char* line) { return ApplyControlLine(s, line).text; }

TEST_F(SimulatorTest, NoPromptAndNoEcho) {
    Start();
    // rfind(..., 0) == 0 is a starts-with check, so the rest of the reply is not pinned.
    ASSERT_EQ(Control(*simulator_, "prompt off").rfind("ok", 0), 0u);
    client_->Write("\r");
    // 300 ms with no bytes shows the prompt is suppressed.
    client_->Collect(300);
    EXPECT_EQ(client_->Take(), "");
    client_->Write("\r");  // closes the (empty) entry the first CR opened

    // The reply lists the active faults: none once the prompt is back, then only no-echo.
    ASSERT_EQ(Control(*simulator_, "prompt on"), "ok faults=none");
    ASSERT_EQ(Control(*simulator_, "echo off"), "ok faults=no-echo");
    client_->Write("\r");
    ASSERT_TRUE(client_->ReadUntil(">", kLong));
    client_->Take();
    client_->Write("16");
    // The typed "16" gives no echo within 300 ms.
    client_->Collect(300);
    EXPECT_EQ(client_->Take(), "");
    // The board still took the characters: the closing CR runs the command.
    client_->Write("\r");
    ASSERT_TRUE(client_->ReadUntil("<16 0\r\n", kLong));
    EXPECT_EQ(client_->Take(), "<16 0\r\n");  // not even the closing CR comes back
    // The empty entry from the prompt-off part was also executed, so it is logged before "16".
    EXPECT_EQ(simulator_->Commands().Texts(), (std::vector<std::string>{"", "16"}));
}

TEST_F(SimulatorTest, SlowEchoArrivesLate) {
    Start();
    ASSERT_EQ(Control(*simulator_, "echo-delay 300"), "ok faults=echo-delay=300");
    client_->Write("\r");
    ASSERT_TRUE(client_->ReadUntil(">", kLong));
    // Timing starts at the character, not the prompt, so the 300 ms measures the echo alone.
    const auto sent = std::chrono::steady_clock::now();
    client_->Write("1");
    EXPECT_EQ(client_->ReadByte(kLong), '1');
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
}

TEST_F(SimulatorTest, ErrorAnswersReplaceEveryAnswer) {
    Start();
    ASSERT_EQ(Control(*simulator_, "error 10"), "ok faults=error=10");
    // The forced error answer replaces the usual "<16 0" and also the answer to a different
    // command; switching it off restores the normal answer.
    EXPECT_EQ(client_->Command("16", kLong), "<ERROR-10");
    EXPECT_EQ(client_->Command("08 0", kLong), "<ERROR-10");
    ASSERT_EQ(Control(*simulator_, "error off"), "ok faults=none");
    EXPECT_EQ(client_->Command("16", kLong), "<16 0");
}

// The silent board: telemetry stops while commands are still answered; a stall answers nothing
// until it is over, then handles what was typed meanwhile.
TEST_F(SimulatorTest, TelemetryOffAndAStallKeepTheLinkUp) {
    Start();
    ASSERT_EQ(client_->Handshake("02 5 87ff", kLong), "");
    // Two line ends show telemetry is flowing before it is switched off.
    ASSERT_TRUE(client_->ReadUntilCount(" };", 2, kLong));
    ASSERT_EQ(Control(*simulator_, "telemetry off"), "ok faults=no-telemetry");
    client_->Collect(100);  // a line already on its way
    client_->Take();
    client_->Collect(500);  // ten periods
    EXPECT_EQ(client_->Take(), "") << "no line while telemetry is off";
    EXPECT_EQ(client_->Command("16", kLong), "<16 0") << "commands are still answered";
    ASSERT_EQ(Control(*simulator_, "telemetry on"), "ok faults=none");
    EXPECT_TRUE(client_->ReadUntil(" };", kLong));

    // The start time is taken before the stall command, so the 600 ms covers the whole stall.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(Control(*simulator_, "stall 0.6"), "ok stalled for 0.6 s");
    // Status shows " stalled" only while the stall lasts; the check after the answer shows it
    // gone.
    EXPECT_NE(Control(*simulator_, "status").find(" stalled"), std::string::npos);
    client_->Collect(50);
    client_->Take();
    client_->Write("\r");
    ASSERT_TRUE(client_->ReadUntil(">", kLong)) << "the prompt comes once the stall is over";
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(600));
    // Written without Handshake; the echoes build up in the buffer ahead of the answer, which
    // ReadUntil still finds.
    client_->Write("16\r");
    EXPECT_TRUE(client_->ReadUntil("<16 0", kLong));
    EXPECT_EQ(Control(*simulator_, "status").find(" stalled"), std::string::npos);

    // Each line is refused: an unknown state word, a missing duration, a negative duration and a
    // non-numeric one.
    for (const char* bad : {"telemetry maybe", "stall", "stall -1", "stall soon"})
        EXPECT_EQ(Control(*simulator_, bad).rfind("error: bad argument", 0), 0u) << bad;
}

TEST_F(SimulatorTest, GarbageAndOverlongFramesComeBetweenWholeLines) {
    Start();
    ASSERT_EQ(Control(*simulator_, "garbage 20"), "ok faults=garbage=20");
    ASSERT_EQ(client_->Handshake("02 10 87ff", kLong), "");
    ASSERT_TRUE(client_->ReadUntil(" };", kLong));
    std::string bytes = client_->Take();
    const std::size_t line = bytes.find("\r\n{ ");
    // At least 20 bytes must come before the line start, so the range below starts inside the
    // buffer.
    ASSERT_GE(line, 20u);
    // All 20 bytes just before the line's CR LF are 0x80 or above.
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(line) - 20,
                            bytes.begin() + static_cast<long>(line),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));

    // Telemetry stops (a line already on its way comes before the echo of the closing CR) while
    // the fault changes, so that the next line is the first with the overlong frame.
    ASSERT_EQ(client_->Handshake("02 10 0", kLong), "");
    // Clearing the garbage fault first makes the overlong frame the only active fault, as the
    // reply confirms.
    ASSERT_EQ(Control(*simulator_, "faults off"), "ok faults=none");
    ASSERT_EQ(Control(*simulator_, "overlong 1500"), "ok faults=overlong=1500");
    client_->Take();
    ASSERT_EQ(client_->Handshake("02 10 87ff", kLong), "");
    ASSERT_TRUE(client_->ReadUntil("\r\n{ ", kLong));
    ASSERT_TRUE(client_->ReadUntil(" };", kLong));
    bytes = client_->Take();
    // The frame: an LF and 1500 characters with neither CR nor ';', right before a whole line.
    const std::size_t start = bytes.rfind('\n', bytes.rfind("\r\n{ ") - 1);
    ASSERT_NE(start, std::string::npos);
    const std::string frame = bytes.substr(start + 1, bytes.rfind("\r\n{ ") - start - 1);
    EXPECT_EQ(frame.size(), 1500u);
    EXPECT_EQ(frame.find_first_of("\r;"), std::string::npos);
}

TEST_F(SimulatorTest, InjectedBytesAndControlLineErrors) {
    Start();
    // Escapes are unescaped before sending: '<', '1', '9', ' ', '0', '2', CR and LF make the 8
    // bytes reported.
    EXPECT_EQ(Control(*simulator_, "send <19 02\\r\\n"), "ok sent 8 bytes");
    ASSERT_TRUE(client_->ReadUntil("<19 02\r\n", kLong));

    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"", "error: empty line"},
        {"bogus", "error: unknown control command: bogus"},
        {"echo maybe", "error: bad argument for echo"},
        {"error 0", "error: bad argument for error"},
        {"error 100", "error: bad argument for error"},
        {"garbage -1", "error: bad argument for garbage"},
        {"send \\x4", "error: bad argument for send"},
        {"send \\q", "error: bad argument for send"},
        {"faults on", "error: bad argument for faults"},
    };
    for (const auto& c : cases) EXPECT_EQ(Control(*simulator_, c.line), c.reply) << c.line;
    // No refused line changed the faults.
    EXPECT_EQ(DescribeFaults(simulator_->Faults()), "none");
    EXPECT_TRUE(ApplyControlLine(*simulator_, "quit").quit);

    std::string bytes;
    ASSERT_TRUE(UnescapeText("a\\tb\\x3E\\\\", &bytes));
    EXPECT_EQ(bytes, "a\tb>\\");
}

TEST_F(SimulatorTest, ControlLinesUnplugAndReplug) {
    Start();
    // The status while plugged starts with "ok plugged path=" and the current slave path.
    EXPECT_EQ(Control(*simulator_, "status").rfind("ok plugged path=" + simulator_->SlavePath(), 0), 0u);
    EXPECT_EQ(Control(*simulator_, "unplug"), "ok unplugged");
    EXPECT_TRUE(client_->WaitForHangup(kLong));
    EXPECT_EQ(Control(*simulator_, "status").rfind("ok unplugged", 0), 0u);
    const std::string reply = Control(*simulator_, "replug");
    EXPECT_EQ(reply, "ok plugged path=" + simulator_->SlavePath());
    // The old client's hang-up lasts, so a new client opens the path that replug reported.
    Connect();
    EXPECT_EQ(client_->Command("16 1", kLong), "<16 1");
    // Only commands from this test are listed, so the reply is just "16 1".
    EXPECT_EQ(Control(*simulator_, "commands"), "ok 16 1");
}

}  // namespace
}  // namespace km7240sim
