// A plan file and kelvara-cli's options take a sweep's settings within the same bounds: a value one
// front takes and the other refuses would make a sweep that runs from a plan impossible to repeat
// from the command line, or the other way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/SweepArguments.h"
#include "measure/CampaignPlan.h"
#include "measure/RunLimits.h"

namespace kelvara::cli {
namespace {

struct Bound {
    const char* planField;
    const char* option;
    measure::WholeRange range;
};

bool PlanTakes(const std::string& field, long long v) {
    const std::string json = R"({"version": 1, ")" + field + R"(": )" + std::to_string(v) +
                             R"(, "steps": [{"hot_C": 60, "cold_C": 20}]})";
    return measure::ParsePlan(json).plan.has_value();
}

bool CliTakes(const std::string& option, long long v) {
    // The other required options at values both fronts take, so only `option` decides.
    std::vector<std::string> args{"--points", "10", "--settle", "2", "--steady", "--out", "d"};
    args.push_back(option);
    args.push_back(std::to_string(v));
    std::string error;
    return ParseSweepArguments(args, &error).has_value();
}

TEST(RunLimits, PlanReaderAndCliAgreeOnEveryBound) {
    const Bound bounds[] = {
        {"points", "--points", measure::kFittedPointsRange},
        {"settle_s", "--settle", measure::kSettleSecondsRange},
        {"max_wait_s", "--max-wait", measure::kMaxWaitSecondsRange},
    };
    for (const Bound& b : bounds) {
        const long long r = b.range.max;
        for (const long long v : {static_cast<long long>(b.range.min) - 1, static_cast<long long>(b.range.min), r, r + 1}) {
            SCOPED_TRACE(std::string(b.planField) + " / " + b.option + " = " + std::to_string(v));
            EXPECT_EQ(PlanTakes(b.planField, v), b.range.Holds(v));
            EXPECT_EQ(CliTakes(b.option, v), b.range.Holds(v));
        }
    }
}

}  // namespace
}  // namespace kelvara::cli
