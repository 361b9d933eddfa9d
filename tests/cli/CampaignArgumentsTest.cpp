// `kelvara-cli campaign`'s command line.
#include <gtest/gtest.h>

#include "cli/CampaignArguments.h"

namespace kelvara::cli {
namespace {

// Splits on single spaces and drops empty words, so "a  b" gives "a", "b" and an empty line gives
// none; std::min clamps the npos of the last word to the line's end, and at then passes size() to
// end the loop.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// An empty optional ({}) expects the option to stay unset; the cases show that the plan may follow
// options, that --out takes both "--out d" and "--out=d", and that --timeout is accepted though no
// field of it is checked here.
TEST(CampaignArguments, GoodCommandLines) {
    struct Case {
        const char* line;
        const char* plan;
        const char* out;
        bool leave;
        std::optional<int> couples;
        std::optional<std::string> serial;
        std::optional<double> uTemp;
    };
    const Case cases[] = {
        {"plan.json --out d", "plan.json", "d", false, {}, {}, {}},
        {"--out=runs/a --leave-at-last-step p.json --couples 71 --u-temp 0.3", "p.json", "runs/a", true, 71, {}, 0.3},
        {"--serial SIM1 --timeout 3 p.json --out d", "p.json", "d", false, {}, "SIM1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        const auto a = ParseCampaignArguments(Split(c.line), &error);
        ASSERT_TRUE(a) << error;
        EXPECT_EQ(a->planPath, c.plan);
        EXPECT_EQ(a->outDir, c.out);
        EXPECT_EQ(a->leaveAtLastStep, c.leave);
        EXPECT_EQ(a->analysis.couples, c.couples);
        EXPECT_EQ(a->analysis.uTempK, c.uTemp);
        EXPECT_EQ(a->board.serial, c.serial);
    }
}

// Each message need only occur within the error text, so a case can name just the option, as
// "--out" does for a missing value.
TEST(CampaignArguments, BadCommandLinesSayWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"--out d", "no plan given"},
        {"plan.json", "--out is required"},
        {"plan.json --out", "--out"},
        {"a.json b.json --out d", "one plan at a time: 'a.json' and 'b.json'"},
        {"plan.json --out d --leave", "unknown option '--leave'"},
        {"plan.json --out d --couples 0", "bad --couples '0'"},
        {"plan.json --out d --timeout x", "bad --timeout 'x'"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(ParseCampaignArguments(Split(line), &error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kelvara::cli
