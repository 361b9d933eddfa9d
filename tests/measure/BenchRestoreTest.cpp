/*
 * Tests SendRestoreCommands against a FollowingBench whose link drops at the first load command. A
 * board back within the reconnect wait gets each command once. A board never back gets none and
 * has all of them reported unconfirmed. A raised hurry flag skips the wait altogether.
 * LoadMayBeOnText and QuotedCommands build the warning texts.
 */
#include "measure/BenchRestore.h"

#include <gtest/gtest.h>

#include <chrono>

#include "FollowingBench.h"

namespace kelvara::measure {
namespace {

using testing::FollowingBench;
using Clock = std::chrono::steady_clock;

// The first is the load command on which DropLinkAtLoadCommand(1, ...) takes the link down.
const std::vector<std::string> kCommands = {"06 0 2 20 00", "30 0 , 25", "16 1"};

TEST(BenchRestore, ABoardThatComesBackGetsEveryCommandOnceAndOneThatDoesNotIsSaid) {
    struct Case {
        const char* why;
        std::optional<std::chrono::milliseconds> outage;
        bool hurry;
        std::vector<std::string> confirmed, unconfirmed;
        bool waited;
    };
    const Case cases[] = {
        {"back within the wait", std::chrono::milliseconds(400), false, kCommands, {}, true},
        {"never back", std::nullopt, false, {}, kCommands, true},
        {"hurried: no wait at all", std::chrono::milliseconds(400), true, {}, kCommands, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FollowingBench bench;
        bench.DropLinkAtLoadCommand(1, c.outage);  // the load-off itself finds the link gone
        std::atomic<bool> hurry{c.hurry};
        RestoreWaits waits;
        // Only the never-back case gets 600 ms, so it gives up quickly. The others get 20 s, which
        // the 400 ms outage never uses up and which the hurry flag must skip.
        waits.reconnectWait = std::chrono::milliseconds(c.outage || c.hurry ? 20000 : 600);
        waits.hurry = &hurry;
        const auto started = Clock::now();
        const RestoreReport report = SendRestoreCommands(bench, kCommands, waits);
        EXPECT_EQ(bench.Commands(), c.confirmed);
        EXPECT_EQ(report.unconfirmed, c.unconfirmed);
        // linkLost is expected exactly when at least one command stayed unconfirmed.
        EXPECT_EQ(report.linkLost, !c.unconfirmed.empty());
        EXPECT_EQ(report.waitedForLink, c.waited);
        // Hurried, the 20 s wait is not served: only the commands' own attempts remain.
        if (c.hurry) {
            // Ten seconds is half the 20 s wait, so staying under it shows the wait was not
            // served.
            EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
        }
    }
}

TEST(BenchRestore, TextsSayWhereTheLoadMayBe) {
    EXPECT_EQ(LoadMayBeOnText(109, "the last one sent"), "the load may still be on, at position 109 (the last one sent)");
    // Position 0 drops both the position and the note in parentheses.
    EXPECT_EQ(LoadMayBeOnText(0, "x"), "the load may still be on");
    // Each command is put in double quotes, and the commands are joined by a comma and a space.
    EXPECT_EQ(QuotedCommands({"06 0 2 20 00", "16 1"}), "\"06 0 2 20 00\", \"16 1\"");
}

}  // namespace
}  // namespace kelvara::measure
