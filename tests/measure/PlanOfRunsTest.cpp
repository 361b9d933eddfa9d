// The campaign that measures exported runs again: their setpoints in order, a point count the
// plan reader takes, the first run's source and bench settings.
#include "measure/PlanOfRuns.h"

#include <gtest/gtest.h>

namespace kelvara::measure {
namespace {

// Builds a run carrying only what the plan reads: the source, the setpoints and a count of default
// points whose values play no part.
SweepRun RunAt(double hotC, double coldC, std::size_t points, Source source = Source::Gen) {
    SweepRun run;
    run.source = source;
    run.hotSetC = hotC;
    run.coldSetC = coldC;
    run.points.resize(points);
    return run;
}

TEST(PlanOfRuns, PointsFromTheFullestRunWithinThePlansRange) {
    struct Case {
        const char* what;
        std::vector<std::size_t> points;
        int planned;
    } cases[] = {
        {"the fullest run", {4, 9, 7}, 9},
        {"a run of two points still plans the least a plan takes", {2}, kPlanMinPoints},
        {"more than a plan takes", {300}, kPlanMaxPoints},
    };
    for (const Case& c : cases) {
        std::vector<SweepRun> runs;
        for (std::size_t n : c.points) runs.push_back(RunAt(80, 20, n));
        // The planned count is the largest point count over the runs, clamped to [kPlanMinPoints,
        // kPlanMaxPoints]. So {4, 9, 7} gives 9, 2 rises to the minimum, and 300 falls to the
        // maximum.
        EXPECT_EQ(PlanOfRuns(runs).points, c.planned) << c.what;
    }
}

TEST(PlanOfRuns, OneStepPerRunInOrderAndTheFirstRunsSettingsReadBack) {
    // The two runs have different sources, and the plan takes the first run's source, Load, not
    // the second's.
    std::vector<SweepRun> runs = {RunAt(110.5, 15, 8, Source::Load), RunAt(60, 20, 8, Source::Gen)};
    runs[0].couples = 127;
    runs[0].maxRateKPerMin = 0.25;
    runs[0].uncertainty = {0.1, 2, 0.1, 0.2, 0.1};
    // Makes a round trip through the JSON that the plan reader parses, so what is checked is what
    // the reader accepts, not the struct alone.
    const PlanReading again = ParsePlan(PlanToJson(PlanOfRuns(runs)));
    ASSERT_TRUE(again.plan) << again.error;
    const CampaignPlan& plan = *again.plan;
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(plan.steps[0].hotC, 110.5);
    EXPECT_DOUBLE_EQ(plan.steps[0].coldC, 15);
    EXPECT_DOUBLE_EQ(plan.steps[1].hotC, 60);
    EXPECT_EQ(plan.source, Source::Load);
    EXPECT_EQ(plan.module.couples, 127);
    EXPECT_DOUBLE_EQ(plan.maxRateKPerMin, 0.25);
    ASSERT_TRUE(plan.uncertainty);
    EXPECT_DOUBLE_EQ(plan.uncertainty->heatPct, 2);
    // No runs give a plan with no steps.
    EXPECT_TRUE(PlanOfRuns({}).steps.empty());
}

}  // namespace
}  // namespace kelvara::measure
