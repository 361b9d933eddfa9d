// kelvara-cli record's command line: what each good line asks for, and a named reason for each bad one.
#include <gtest/gtest.h>

#include "cli/RecordArguments.h"

namespace kelvara::cli {
namespace {

using Kind = measure::RowSelection::Kind;

// Unlike a split that drops empty words, this one keeps them, so "a  b" gives "a", "", "b"; an
// empty line gives no words, which is how the first bad case passes no arguments at all.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

// The first case gives the defaults: duration 0, every line kept and period 10. --interval is read
// in seconds and stored as a duration whose count() is 500 for 0.5.
TEST(RecordArguments, GoodCommandLines) {
    struct Case {
        std::string line;
        std::string out;
        double duration;
        Kind kind;
        std::uint32_t every;
        long long intervalMs;
        int period;
    };
    const std::vector<Case> cases = {
        {"--out run.ztxt", "run.ztxt", 0, Kind::EveryLine, 1, 0, 10},
        {"--out=a.ztxt --duration 3600 --period 1", "a.ztxt", 3600, Kind::EveryLine, 1, 0, 1},
        {"--every 10 --out b.ztxt", "b.ztxt", 0, Kind::EveryNth, 10, 0, 10},
        {"--out c.ztxt --interval 0.5 --duration 2.5", "c.ztxt", 2.5, Kind::PerInterval, 1, 500, 10},
        {"--out d.ztxt --serial SIM00001 --timeout 3", "d.ztxt", 0, Kind::EveryLine, 1, 0, 10},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto a = ParseRecordArguments(Split(c.line), &error);
        ASSERT_TRUE(a) << c.line << ": " << error;
        EXPECT_EQ(a->out, c.out) << c.line;
        EXPECT_EQ(a->duration, c.duration) << c.line;
        EXPECT_EQ(a->selection.kind, c.kind) << c.line;
        // every and interval are checked only for the kind that uses them, so their values under
        // other kinds are left free.
        if (c.kind == Kind::EveryNth) EXPECT_EQ(a->selection.every, c.every) << c.line;
        if (c.kind == Kind::PerInterval) EXPECT_EQ(a->selection.interval.count(), c.intervalMs) << c.line;
        EXPECT_EQ(a->period, c.period) << c.line;
    }
}

// The refusals show the bounds: --duration must be a positive number, --every a whole number of at
// least 1, --interval is refused at 0.001, and --period is accepted at 1 but refused at 0 and 256;
// --every together with --interval is refused.
TEST(RecordArguments, BadUsageIsNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "--out FILE is required"},
        {"--duration 5", "--out FILE is required"},
        {"--out", "--out"},
        {"--out a.ztxt --duration 0", "--duration"},
        {"--out a.ztxt --duration ten", "--duration"},
        {"--out a.ztxt --every 0", "--every"},
        {"--out a.ztxt --every 2.5", "--every"},
        {"--out a.ztxt --interval 0.001", "--interval"},
        {"--out a.ztxt --period 0", "--period"},
        {"--out a.ztxt --period 256", "--period"},
        {"--out a.ztxt --every 2 --interval 1", "exclude each other"},
        {"--out a.ztxt --fast", "unknown option '--fast'"},
    };
    for (const auto& [line, reason] : cases) {
        std::string error;
        EXPECT_FALSE(ParseRecordArguments(Split(line), &error)) << line;
        EXPECT_NE(error.find(reason), std::string::npos) << line << ": " << error;
    }
}

// Only the option names are looked for in the help text, so a new option must be added to this
// list to be checked.
TEST(RecordArguments, HelpNamesEveryOption) {
    const std::string usage = RecordUsage();
    for (const char* option : {"--out", "--duration", "--every", "--interval", "--period", "--serial", "--timeout"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace kelvara::cli
