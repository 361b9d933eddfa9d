// kelvara-cli history's command line: the filters it asks for, and a named reason for each bad line.
#include <gtest/gtest.h>

#include "cli/HistoryArguments.h"

namespace kelvara::cli {
namespace {

// The arguments are passed as words, so "TEG 'A'" reaches the parser as one value with its space
// and quotes; --add may repeat and collects its values in order.
TEST(HistoryArguments, GoodCommandLines) {
    std::string error;
    const auto a = ParseHistoryArguments({"--module", "TEG 'A'", "--since", "2026-12-01", "--until=2026-12-17", "--json",
                                          "--add", "x", "--add", "y", "--rebuild"},
                                         &error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->filter.moduleId, "TEG 'A'");
    EXPECT_EQ(a->filter.sinceDate, "2026-12-01");
    EXPECT_EQ(a->filter.untilDate, "2026-12-17");
    EXPECT_TRUE(a->json);
    EXPECT_TRUE(a->rebuild);
    EXPECT_EQ(a->add, (std::vector<std::string>{"x", "y"}));
    // An empty command line is valid: with no filters moduleId stays empty, and --json stays off.
    const auto plain = ParseHistoryArguments({}, &error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->json);
    EXPECT_EQ(plain->filter.moduleId, "");
}

// Dates must be real calendar dates written YYYY-MM-DD with a two-digit month and day: month 13,
// February 30, a dotted form and "2026-1-01" are all refused, as is an --until earlier than
// --since.
TEST(HistoryArguments, BadCommandLinesNameTheReason) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--since", "2026-13-01"}, "--since takes a date YYYY-MM-DD, not '2026-13-01'"},
        {{"--since", "2026-02-30"}, "--since takes a date"},
        {{"--until", "17.12.2026"}, "--until takes a date"},
        {{"--since", "2026-1-01"}, "--since takes a date"},
        {{"--module"}, "--module"},
        {{"--since", "2026-12-18", "--until", "2026-12-17"}, "--until 2026-12-17 is before --since 2026-12-18"},
        {{"--frobnicate"}, "unknown argument '--frobnicate'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseHistoryArguments(c.args, &error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kelvara::cli
