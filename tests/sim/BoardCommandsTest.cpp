// What the board answers to each command, and what the console makes of the answer by its own
// decoding rules (load between the last '-' and the last space, range from bit 0, ...).
#include <gtest/gtest.h>

#include <string>

#include "BoardCommands.h"

namespace km7240sim {
namespace {

// The console's reading of a "<06 " answer: hex text between the last '-' and the last space.
int ConsoleLoadLevel(const std::string& answer) {
    // For "<06 0-2-55 \r\n" the last dash sits just before "55" and the last space just after it,
    // so the substring "55" is read as hex 0x55 = 85.
    const std::size_t dash = answer.rfind('-');
    const std::size_t space = answer.rfind(' ');
    // An answer with no dash, no space, or its last space before its last dash gives -1;
    // "<ERROR-08\r\n" has a dash but no space, so it gives -1.
    if (dash == std::string::npos || space == std::string::npos || space < dash) return -1;
    return std::stoi(answer.substr(dash + 1, space - dash - 1), nullptr, 16);
}

// An empty expected answer means the board takes the command silently.
TEST(BoardCommands, AnswersEveryCommandOfTheConsole) {
    // "08 0" reports 20.0 to 250.0 and "08 1" reports 5.0 to 80.0, so 250.01 and 4.9 fall outside
    // and get ERROR-04, while 120.5 and 5 are taken.
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"16", "<16 0\r\n"},
        {"16 1", "<16 1\r\n"},
        {"16 0", "<16 0\r\n"},
        {"08 0", "<08 0-20.0 250.0 60;\r\n"},
        {"08 1", "<08 1-5.0 80.0 30;\r\n"},
        {"19", "<19 01\r\n"},
        {"19 0", "<19 00\r\n"},
        {"19 1", "<19 01\r\n"},
        {"41", "<41 0.324637711 0.311627895;\r\n"},
        {"40", "<40 12.5 11.8;\r\n"},
        {"02 10 87ff", ""},
        {"02 25 87FF", ""},
        {"02 10 0", ""},
        {"06 0 2 00 55", "<06 0-2-55 \r\n"},
        {"06 0 2 00 FF", "<06 0-2-FF \r\n"},
        {"06 0 2 20 00", "<06 0-2-00 \r\n"},
        {"06 0 2 20 0", "<06 0-2-00 \r\n"},
        {"30 0 , 120.5", ""},
        {"30 1 , 5", ""},
        {"30 0 1", ""},
        {"30 1 0", ""},
        {"", ""},
        // Refused: out of the reported limits (access denied), or not understood.
        {"30 0 , 250.01", "<ERROR-04\r\n"},
        {"30 1 , 4.9", "<ERROR-04\r\n"},
        {"30 0 , 1,5", "<ERROR-08\r\n"},
        {"30 2 1", "<ERROR-08\r\n"},
        {"30 0 2", "<ERROR-08\r\n"},
        {"08 2", "<ERROR-08\r\n"},
        {"08", "<ERROR-08\r\n"},
        {"16 2", "<ERROR-08\r\n"},
        {"02 10", "<ERROR-08\r\n"},
        {"02 0 87ff", "<ERROR-08\r\n"},
        {"02 10 0x87ff", "<ERROR-08\r\n"},
        {"06 0 2 00 100", "<ERROR-08\r\n"},
        {"06 0 2 10 05", "<ERROR-08\r\n"},
        {"41 1", "<ERROR-08\r\n"},
        {"99", "<ERROR-08\r\n"},
        {"hello", "<ERROR-08\r\n"},
    };
    // Each case starts from a fresh BoardState, so no command sees the effect of an earlier one.
    for (const auto& c : cases) {
        BoardState board;
        EXPECT_EQ(ExecuteCommand(c.command, board), c.answer) << "command \"" << c.command << '"';
    }
}

// A single board carries its state through the whole sequence, so each check depends on the
// commands before it.
TEST(BoardCommands, CommandsChangeTheBoard) {
    BoardState board;
    ExecuteCommand("16 1", board);
    EXPECT_FALSE(board.settings.pcMode);
    // "16 1" clears pcMode, and bit 0 of DeviceStatus follows it.
    EXPECT_EQ(DeviceStatus(board) & 1, 0);

    ExecuteCommand("19 0", board);
    EXPECT_TRUE(board.bench.LowCurrentRange());

    ExecuteCommand("02 25 87FF", board);
    EXPECT_EQ(board.settings.telemetryPeriod, 25u);
    EXPECT_EQ(board.settings.telemetryMask, 0x87FF);
    // The period stays 25 only from the previous command; this call is checked for the zero mask
    // alone.
    ExecuteCommand("02 10 0", board);
    EXPECT_EQ(board.settings.telemetryMask, 0);

    ExecuteCommand("30 0 , 180.25", board);
    // Giving only a setpoint leaves the hot regulator off, while "30 1 1" switches the cold one
    // on.
    ExecuteCommand("30 1 1", board);
    EXPECT_DOUBLE_EQ(board.bench.SetPoint(kHot), 180.25);
    EXPECT_TRUE(board.bench.Regulating(kCold));
    EXPECT_FALSE(board.bench.Regulating(kHot));

    // A refused setpoint leaves the old one.
    EXPECT_EQ(ExecuteCommand("30 0 , 500", board), "<ERROR-04\r\n");
    EXPECT_DOUBLE_EQ(board.bench.SetPoint(kHot), 180.25);
}

TEST(BoardCommands, LoadAnswerDecodesToTheLevelSet) {
    // The levels include the smallest nonzero one, both sides of the top-bit boundary at
    // 0x7F/0x80, and the largest.
    for (int level : {1, 0x0A, 0x7F, 0x80, 0xFF}) {
        BoardState board;
        char command[32];
        // %02X writes two uppercase hex digits, so level 10 gives "06 0 2 00 0A".
        std::snprintf(command, sizeof command, "06 0 2 00 %02X", level);
        const std::string answer = ExecuteCommand(command, board);
        EXPECT_EQ(board.bench.LoadLevel(), level);
        EXPECT_EQ(ConsoleLoadLevel(answer), level) << answer;
    }
    BoardState board;
    ExecuteCommand("06 0 2 00 40", board);
    // "06 0 2 20 00" answers level 0 and clears the load set before it; it is also the last
    // command the bench session types when it ends.
    EXPECT_EQ(ConsoleLoadLevel(ExecuteCommand("06 0 2 20 00", board)), 0);
    EXPECT_EQ(board.bench.LoadLevel(), 0);
}

}  // namespace
}  // namespace km7240sim
