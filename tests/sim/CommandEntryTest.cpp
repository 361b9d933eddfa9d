#include <gtest/gtest.h>

#include <string>

#include "CommandEntry.h"

namespace km7240sim {
namespace {

using Event = CommandEntry::Event;

TEST(CommandEntry, PromptEchoAndExecution) {
    CommandEntry entry;
    EXPECT_EQ(entry.Feed('\n'), Event::Ignored);  // nothing open yet
    EXPECT_EQ(entry.Feed('\x80'), Event::Ignored);
    EXPECT_EQ(entry.Feed('\r'), Event::Opened);
    EXPECT_TRUE(entry.Open());
    for (char c : std::string("16 0")) EXPECT_EQ(entry.Feed(c), Event::Taken);
    EXPECT_EQ(entry.Feed('\r'), Event::Executed);
    EXPECT_EQ(entry.Text(), "16 0");
    EXPECT_FALSE(entry.Open());

    // CR CR: an empty command.
    EXPECT_EQ(entry.Feed('\r'), Event::Opened);
    EXPECT_EQ(entry.Feed('\r'), Event::Executed);
    EXPECT_EQ(entry.Text(), "");
}

TEST(CommandEntry, OverflowDiscardsUpToTheClosingCR) {
    CommandEntry entry;
    entry.Feed('\r');
    const std::string longest(CommandEntry::kCapacity, '7');
    for (char c : longest) ASSERT_EQ(entry.Feed(c), Event::Taken);
    EXPECT_EQ(entry.Feed('8'), Event::Overflow);
    EXPECT_EQ(entry.Feed('9'), Event::Ignored);
    // The console's closing CR ends the broken entry; it must not open a new one.
    EXPECT_EQ(entry.Feed('\r'), Event::Ignored);
    EXPECT_FALSE(entry.Open());
    EXPECT_EQ(entry.Feed('\r'), Event::Opened);
    entry.Abandon();
    EXPECT_FALSE(entry.Open());
}

// A console that lost a CR types without a prompt: the characters open an entry of their own,
// and the console's closing CR runs the command, so the two sides are in step again.
TEST(CommandEntry, CharactersWithoutPromptStartAnEntry) {
    CommandEntry entry;
    EXPECT_EQ(entry.Feed('1'), Event::Taken);
    EXPECT_TRUE(entry.Open());
    EXPECT_EQ(entry.Feed('6'), Event::Taken);
    EXPECT_EQ(entry.Feed('\r'), Event::Executed);
    EXPECT_EQ(entry.Text(), "16");
    EXPECT_EQ(entry.Feed('\r'), Event::Opened);  // the next command starts as usual
}

}  // namespace
}  // namespace km7240sim
