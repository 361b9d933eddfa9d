// run.json as a reader of a result folder sees it: the traceability keys, nulls for what was not
// given, the plan of a campaign and why each empty results column is empty.
#include "measure/RunRecord.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SyntheticRun.h"
#include "measure/CampaignPlan.h"

namespace kelvara::measure {
namespace {

TEST(RunRecord, HoldsWhatTheFiguresRestOn) {
    RunRecord r;
    r.software = "kelvara 0.1.0";
    r.board = {"SIM00001", 0.3246, 0.3116, 1.01, 0.99};
    r.module = {"TG-7", 0, ""};
    r.mounting = {1.5, "graphite"};
    r.uncertainty = {0.1, 2, 0.05, 0.2, 0.1};
    r.startUtc = UtcText(std::chrono::system_clock::time_point{} + std::chrono::seconds(1797519845));
    r.planJson = PlanToJson(ExamplePlan());
    // Two steps without a couple count; the second has no line.
    const SweepRun good = synthetic::ToRun(synthetic::Steady({}, synthetic::Currents(10, 1.8)), Source::Gen, 0);
    const SweepRun flat = synthetic::ToRun(synthetic::Steady({}, {0, 1, 1}), Source::Gen, 0);
    r.absent = AbsentColumns({AnalyzeRun(good), AnalyzeRun(flat)});

    const nlohmann::json j = nlohmann::json::parse(RunRecordJson(r));
    for (const char* key : {"software", "board", "module", "mounting", "uncertainty", "start_utc", "end_utc", "plan", "absent"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["start_utc"], "2026-12-17T15:04:05Z");
    EXPECT_TRUE(j["end_utc"].is_null());
    EXPECT_EQ(j["board"]["serial"], "SIM00001");
    EXPECT_EQ(j["board"]["shunt_GEN_ohm"], 0.3246);
    EXPECT_EQ(j["module"]["id"], "TG-7");
    EXPECT_TRUE(j["module"]["couples"].is_null());
    EXPECT_TRUE(j["module"]["notes"].is_null());
    EXPECT_EQ(j["mounting"]["pressure_MPa"], 1.5);
    EXPECT_EQ(j["uncertainty"]["heat_pct"], 2);
    EXPECT_EQ(j["plan"]["steps"].size(), 3u);
    EXPECT_EQ(j["absent"]["couples"], "step 1: the number of couples was not given; step 2: the number of couples was not given");
    EXPECT_EQ(j["absent"]["Rint_ohm"], "step 2: fewer than three distinct currents");
    EXPECT_EQ(j["absent"]["S_V_per_K"], "step 2: fewer than three distinct currents");  // step 1 has it
}

}  // namespace
}  // namespace kelvara::measure
