/*
 * Tests the JSON form of a campaign plan. ParsePlan returns a PlanReading holding either a plan or
 * an error text, so each test checks r.plan first and prints r.error when that fails. The tests
 * cover reading every field, the defaults, round trips through PlanToJson, refusals whose messages
 * name the field, the step and the place in the text, checks against a board's setpoint limits or
 * without a board, and the file layer. That layer is ReadPlanFile and WritePlanFile, which put the
 * path in front of each message and refuse folders, pipes, devices and oversized files.
 */
#include "measure/CampaignPlan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelvara::measure {
namespace {

using ::testing::HasSubstr;

// Three steps at COLD 20 with the documented options; the round-trip test expects it to parse to
// exactly ExamplePlan().
const char kIssueExample[] =
    R"({"version": 1, "points": 10, "source": "GEN", "settle_s": 2, "steady": true, "max_wait_s": 60,
        "tolerance_K": 0.5, "reach_timeout_s": 1800,
        "steps": [{"hot_C": 60, "cold_C": 20}, {"hot_C": 90, "cold_C": 20}, {"hot_C": 120, "cold_C": 20}]})";

// Compares every option and each step in order, numbering failing steps from 1. Module, mounting
// and uncertainty are not compared here; their own test checks them.
void ExpectSamePlan(const CampaignPlan& a, const CampaignPlan& b) {
    EXPECT_EQ(a.points, b.points);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.settleSeconds, b.settleSeconds);
    EXPECT_EQ(a.steady, b.steady);
    EXPECT_EQ(a.maxWaitSeconds, b.maxWaitSeconds);
    EXPECT_EQ(a.toleranceK, b.toleranceK);
    EXPECT_EQ(a.reachTimeoutSeconds, b.reachTimeoutSeconds);
    EXPECT_EQ(a.leaveAtLastStep, b.leaveAtLastStep);
    EXPECT_EQ(a.averageSeconds, b.averageSeconds);
    EXPECT_EQ(a.maxRateKPerMin, b.maxRateKPerMin);
    EXPECT_EQ(a.windowSeconds, b.windowSeconds);
    ASSERT_EQ(a.steps.size(), b.steps.size());
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        EXPECT_EQ(a.steps[i].hotC, b.steps[i].hotC) << "step " << i + 1;
        EXPECT_EQ(a.steps[i].coldC, b.steps[i].coldC) << "step " << i + 1;
    }
}

// Every option gets a value other than its default, and the second step lists cold_C before hot_C,
// so key order must not matter.
TEST(CampaignPlan, ReadsEveryFieldOfAPlan) {
    const PlanReading r = ParsePlan(
        R"({"version": 1, "points": 7, "source": "LOAD", "settle_s": 0, "steady": true, "max_wait_s": 12,
            "tolerance_K": 0.25, "reach_timeout_s": 90, "leave_at_last_step": true,
            "average_s": 2.5, "max_rate_K_per_min": 0.05, "window_s": 40,
            "steps": [{"hot_C": 55.5, "cold_C": -5}, {"cold_C": 20, "hot_C": 80}]})");
    // ASSERT stops the test here when parsing failed, before *r.plan is read.
    ASSERT_TRUE(r.plan) << r.error;
    CampaignPlan expected;
    expected.points = 7;
    expected.source = Source::Load;
    expected.settleSeconds = 0;
    expected.steady = true;
    expected.maxWaitSeconds = 12;
    expected.toleranceK = 0.25;
    expected.reachTimeoutSeconds = 90;
    expected.leaveAtLastStep = true;
    expected.averageSeconds = 2.5;
    expected.maxRateKPerMin = 0.05;
    expected.windowSeconds = 40;
    expected.steps = {{55.5, -5}, {80, 20}};
    ExpectSamePlan(*r.plan, expected);
}

// A plan of only a version and one step must equal a default-built CampaignPlan; the explicit
// checks then pin the default values, so changing one in the struct shows up here.
TEST(CampaignPlan, OptionsLeftOutTakeTheirDefaults) {
    const PlanReading r = ParsePlan(R"({"version": 1, "steps": [{"hot_C": 60, "cold_C": 20}]})");
    ASSERT_TRUE(r.plan) << r.error;
    CampaignPlan expected;
    expected.steps = {{60, 20}};
    ExpectSamePlan(*r.plan, expected);
    EXPECT_EQ(r.plan->toleranceK, 0.5);
    EXPECT_EQ(r.plan->reachTimeoutSeconds, 1800);
    EXPECT_FALSE(r.plan->steady);
    EXPECT_EQ(r.plan->averageSeconds, 1);
    EXPECT_EQ(r.plan->maxRateKPerMin, 0.1);
    // Zero is the window value that leaves the length to the measured thermal time constant.
    EXPECT_EQ(r.plan->windowSeconds, 0) << "the window follows the measured thermal time constant";
}

// Exact equality after PlanToJson then ParsePlan shows the writer keeps enough digits for values
// such as 0.1, 0.3 and 33.3 that are not exact in binary.
TEST(CampaignPlan, WrittenPlansReadBackUnchanged) {
    CampaignPlan odd = ExamplePlan();
    odd.source = Source::Load;
    odd.toleranceK = 0.1;  // not exact in binary: must survive the text
    odd.averageSeconds = 0.3;
    odd.maxRateKPerMin = 0.07;
    odd.windowSeconds = 12.5;
    odd.leaveAtLastStep = true;
    odd.steps = {{33.3, 19.95}, {150, -10}};
    for (const CampaignPlan& plan : {ExamplePlan(), odd}) {
        const PlanReading r = ParsePlan(PlanToJson(plan));
        ASSERT_TRUE(r.plan) << r.error << "\n" << PlanToJson(plan);
        ExpectSamePlan(*r.plan, plan);
    }
    // The example names every field a plan may hold, and reads like the documented one.
    const PlanReading documented = ParsePlan(kIssueExample);
    ASSERT_TRUE(documented.plan) << documented.error;
    ExpectSamePlan(*documented.plan, ExamplePlan());
    // The list includes the module, mounting and uncertainty fields, so ExamplePlan must fill
    // those in for PlanToJson to write them.
    for (const char* field : {"version", "points", "source", "settle_s", "steady", "max_wait_s", "tolerance_K",
                              "reach_timeout_s", "leave_at_last_step", "average_s", "max_rate_K_per_min",
                              "window_s", "steps", "hot_C", "cold_C", "module", "couples", "mounting",
                              "pressure_MPa", "interface", "uncertainty", "temperature_K", "shunt_pct"})
        EXPECT_THAT(PlanToJson(ExamplePlan()), HasSubstr(std::string("\"") + field + "\"")) << field;
}

// One document that must be refused. Here why labels a failure, and message only has to appear
// somewhere in the error text.
struct RefusedCase {
    const char* why;
    std::string json;
    const char* message;  // part of the refusal that names the field (and the step)
};

// With options "\"points\": 2" this returns {"version": 1, "points": 2, "steps": [{"hot_C": 60,
// "cold_C": 20}]}; empty options add no comma.
std::string WithSteps(const std::string& options, const std::string& steps = R"([{"hot_C": 60, "cold_C": 20}])") {
    return R"({"version": 1, )" + options + (options.empty() ? "" : ", ") + R"("steps": )" + steps + "}";
}

// The ranges the messages show are points 3 to 256, settle_s 0 to 255, max_wait_s 1 to 3600 and
// module.couples 1 to 100000.
TEST(CampaignPlan, RefusesABadPlanNamingTheFieldAndStep) {
    const RefusedCase cases[] = {
        {"not JSON", R"({"version": 1, "steps": [}")", "not a JSON document"},
        {"trailing comma", "{\"version\": 1,\n \"steps\": [],\n}", "line 3"},
        {"empty file", "", "not a JSON document"},
        {"a list, not an object", "[1, 2]", "must be a JSON object"},
        {"no version", R"({"steps": [{"hot_C": 60, "cold_C": 20}]})", "version: missing"},
        {"newer version", R"({"version": 2, "steps": [], "ramp_K_per_min": 3})", "version: 2 is not known"},
        {"version as text", R"({"version": "1", "steps": []})", "version: \"1\" is not known"},
        {"unknown field", WithSteps(R"("pionts": 10)"), "unknown field \"pionts\""},
        {"two points", WithSteps(R"("points": 2)"), "points: 2 is fewer than 3"},
        {"no points", WithSteps(R"("points": 0)"), "points: 0 is fewer than 3"},
        {"too many points", WithSteps(R"("points": 257)"), "points: 257 is outside 3 to 256"},
        {"fractional points", WithSteps(R"("points": 2.5)"), "points: must be a whole number"},
        {"points as text", WithSteps(R"("points": "10")"), "points: must be a whole number"},
        {"source in lower case", WithSteps(R"("source": "gen")"), "source: must be \"GEN\" or \"LOAD\""},
        {"negative settle", WithSteps(R"("settle_s": -1)"), "settle_s: -1 is outside 0 to 255"},
        {"steady as text", WithSteps(R"("steady": "yes")"), "steady: must be true or false"},
        {"negative wait", WithSteps(R"("max_wait_s": -5)"), "max_wait_s: -5 is outside"},
        // The same bound as --max-wait and the window's: a gate that may not wait judges nothing.
        {"no wait", WithSteps(R"("max_wait_s": 0)"), "max_wait_s: 0 is outside 1 to 3600"},
        {"zero tolerance", WithSteps(R"("tolerance_K": 0)"), "tolerance_K: 0 is outside"},
        {"negative averaging", WithSteps(R"("average_s": -1)"), "average_s: -1 is outside"},
        {"zero rate limit", WithSteps(R"("max_rate_K_per_min": 0)"), "max_rate_K_per_min: 0 is outside"},
        {"rate limit as text", WithSteps(R"("max_rate_K_per_min": "0.1")"), "max_rate_K_per_min: must be a number"},
        {"window below 2 s", WithSteps(R"("window_s": 1)"), "window_s: 1 is neither 0"},
        {"zero reach time", WithSteps(R"("reach_timeout_s": 0)"), "reach_timeout_s: 0 is outside"},
        {"leave as number", WithSteps(R"("leave_at_last_step": 1)"), "leave_at_last_step: must be true or false"},
        {"no steps", R"({"version": 1, "points": 10})", "steps: missing"},
        {"steps not a list", WithSteps("", R"({"hot_C": 60, "cold_C": 20})"), "steps: must be a list"},
        {"empty steps", WithSteps("", "[]"), "steps: the list is empty"},
        {"step not an object", WithSteps("", R"([{"hot_C": 60, "cold_C": 20}, 80])"), "step 2: must be an object"},
        {"step without cold", WithSteps("", R"([{"hot_C": 60, "cold_C": 20}, {"hot_C": 80}])"),
         "step 2: cold_C is missing"},
        {"step with unknown field",
         WithSteps("", R"([{"hot_C": 60, "cold_C": 20}, {"hot_C": 80, "cold_C": 20}, {"hot": 90, "cold_C": 20}])"),
         "step 3: unknown field \"hot\""},
        {"setpoint as text", WithSteps("", R"([{"hot_C": "60", "cold_C": 20}])"), "step 1: hot_C: must be a number"},
        // Files made to break the reader: each is a message naming the place, never a crash.
        {"setpoint beyond a double", WithSteps("", "[{\"hot_C\": 60, \"cold_C\": 20},\n {\"hot_C\": 1e999, \"cold_C\": 20}]"),
         "steps[1].hot_C, line 2, column 12: the number 1e999 is too large"},
        {"negative beyond a double", WithSteps(R"("tolerance_K": -1e400)"), "tolerance_K, line 1, column"},
        {"whole number beyond a double", WithSteps("\"points\": 1" + std::string(400, '0')), "points, line 1"},
        {"endless brackets", std::string(70000, '['), "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 16"},
        {"deep inside a step", WithSteps("", "[{\"hot_C\": " + std::string(100, '[')), "steps[0].hot_C[0]"},
        {"field given twice", WithSteps(R"("points": 5, "points": 50)"), "the field \"points\" is given twice"},
        {"setpoint given twice", WithSteps("", R"([{"hot_C": 60, "cold_C": 20}, {"hot_C": 60, "cold_C": 20, "hot_C": 90}])"),
         "steps[1]: the field \"hot_C\" is given twice"},
        {"terminal codes in a field's name", WithSteps("\"\\u001b[2J\\u0007bell\": 1"), "unknown field \"\\u001b[2J\\u0007bell\""},
        {"terminal codes in a step's field", WithSteps("", "[{\"hot_C\": 60, \"cold_C\": 20, \"\\r\\u009b\": 1}]"),
         "step 1: unknown field \"\\r\\u009b\""},
        {"module not an object", WithSteps(R"("module": "M1")"), "module: must be an object"},
        {"module with unknown field", WithSteps(R"("module": {"id": "M1", "couple": 127})"),
         "module: unknown field \"couple\""},
        {"couples as text", WithSteps(R"("module": {"couples": "127"})"), "module.couples: must be a whole number"},
        {"no couples", WithSteps(R"("module": {"couples": 0})"), "module.couples: 0 is outside 1 to 100000"},
        {"mounting with unknown field", WithSteps(R"("mounting": {"pressure": 1})"),
         "mounting: unknown field \"pressure\""},
        {"negative pressure", WithSteps(R"("mounting": {"pressure_MPa": -1})"), "mounting.pressure_MPa: -1 is outside"},
        {"interface as number", WithSteps(R"("mounting": {"interface": 3})"), "mounting.interface: must be a text"},
        {"uncertainty with unknown field", WithSteps(R"("uncertainty": {"temperature_C": 0.1})"),
         "uncertainty: unknown field \"temperature_C\""},
        {"negative uncertainty", WithSteps(R"("uncertainty": {"heat_pct": -2})"), "uncertainty.heat_pct: -2 is outside"},
    };
    for (const RefusedCase& c : cases) {
        const PlanReading r = ParsePlan(c.json);
        EXPECT_FALSE(r.plan) << c.why;
        EXPECT_THAT(r.error, HasSubstr(c.message)) << c.why;
        // Whatever the file holds, the message is safe to print on a terminal.
        for (unsigned char ch : r.error) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << c.why << ": " << int(ch);
    }
}

// The loop runs the same checks on the parsed plan and on that plan written by PlanToJson and
// parsed again.
TEST(CampaignPlan, ModuleMountingAndUncertaintyAreReadAndWrittenBack) {
    const PlanReading r = ParsePlan(WithSteps(
        R"("module": {"id": "TG-7", "couples": 71, "notes": "second mounting"},
           "mounting": {"pressure_MPa": 1.25, "interface": "graphite"},
           "uncertainty": {"temperature_K": 0.1, "heat_pct": 3, "voltage_pct": 0.05, "current_pct": 0.2, "shunt_pct": 0.1})"));
    ASSERT_TRUE(r.plan) << r.error;
    for (const CampaignPlan& plan : {*r.plan, *ParsePlan(PlanToJson(*r.plan)).plan}) {
        EXPECT_EQ(plan.module.id, "TG-7");
        EXPECT_EQ(plan.module.couples, 71);
        EXPECT_EQ(plan.module.notes, "second mounting");
        EXPECT_EQ(plan.mounting.pressureMPa, 1.25);
        EXPECT_EQ(plan.mounting.interface, "graphite");
        ASSERT_TRUE(plan.uncertainty);
        EXPECT_EQ(plan.uncertainty->temperatureK, 0.1);
        EXPECT_EQ(plan.uncertainty->heatPct, 3);
        EXPECT_EQ(plan.uncertainty->voltagePct, 0.05);
        EXPECT_EQ(plan.uncertainty->currentPct, 0.2);
        EXPECT_EQ(plan.uncertainty->shuntPct, 0.1);
    }
    // Left out, nothing is assumed: no couples, no uncertainty object.
    const PlanReading bare = ParsePlan(WithSteps(""));
    ASSERT_TRUE(bare.plan);
    EXPECT_EQ(bare.plan->module.couples, 0);
    EXPECT_FALSE(bare.plan->uncertainty);
    EXPECT_FALSE(bare.plan->mounting.pressureMPa);
}

// The limits are inclusive, and one step can give several problems, listed in step order; for
// example, step {60, 61} breaks the COLD limit 60 and also has HOT below COLD.
TEST(CampaignPlan, StepsOutsideTheBoardLimitsAreNamed) {
    const SetpointLimits limits{10, 150, -20, 60};  // HOT 10..150, COLD -20..60
    struct Case {
        std::vector<CampaignStep> steps;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {{{60, 20}, {150, -20}, {10, 10}}, {}},  // the limits themselves, and HOT equal to COLD
        {{{60, 20}, {150.5, 20}}, {"step 2: hot_C 150.5 is above the board's HOT limit 150"}},
        {{{5, -20}}, {"step 1: hot_C 5 is below the board's HOT limit 10"}},
        {{{60, 20}, {90, 20}, {100, -25}}, {"step 3: cold_C -25 is below the board's COLD limit -20"}},
        {{{60, 61}}, {"step 1: cold_C 61 is above the board's COLD limit 60", "step 1: hot_C 60 is below cold_C 61"}},
        {{{400, 20}, {30, 40}},
         {"step 1: hot_C 400 is above the board's HOT limit 150", "step 2: hot_C 30 is below cold_C 40"}},
    };
    for (const Case& c : cases) {
        CampaignPlan plan = ExamplePlan();
        plan.steps = c.steps;
        // A plan within limits gives an empty list, not a message.
        EXPECT_EQ(CheckPlanAgainstLimits(plan, limits), c.problems);
    }
}

// Unlike the reader fixture, this one creates the folder, because WritePlanFile does not create
// missing folders, as the write into no-such-dir shows.
class PlanFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kelvara-plan-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// A saved plan reads back unchanged. A missing file, a folder that cannot be written and an
// unknown field each give an error, and each read error starts with the file's path.
TEST_F(PlanFile, SavedPlanReadsBackAndAnUnreadableOneIsRefusedByPath) {
    const std::string path = (dir_ / "plan.json").string();
    std::string error;
    ASSERT_TRUE(WritePlanFile(path, ExamplePlan(), &error)) << error;
    const PlanReading r = ReadPlanFile(path);
    ASSERT_TRUE(r.plan) << r.error;
    ExpectSamePlan(*r.plan, ExamplePlan());

    const std::string missing = (dir_ / "absent.json").string();
    const PlanReading absent = ReadPlanFile(missing);
    EXPECT_FALSE(absent.plan);
    EXPECT_THAT(absent.error, HasSubstr(missing + ": cannot be read"));

    EXPECT_FALSE(WritePlanFile((dir_ / "no-such-dir" / "plan.json").string(), ExamplePlan(), &error));
    EXPECT_THAT(error, HasSubstr("cannot be written"));

    // Overwrites the saved plan with plain C I/O, so the unknown field reaches ReadPlanFile just
    // as written.
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"version": 1, "steps": [{"hot_C": 60, "cold_C": 20}], "colour": "red"})", f);
    std::fclose(f);
    const PlanReading bad = ReadPlanFile(path);
    EXPECT_FALSE(bad.plan);
    EXPECT_THAT(bad.error, HasSubstr(path + ": unknown field \"colour\""));
}

// What is not a plan file is refused at once by what it is: a pipe nobody writes to would block a
// plain read for ever, a device would never end.
TEST_F(PlanFile, OnlyARegularFileOfAPlansSizeIsRead) {
    const std::filesystem::path pipe = dir_ / "pipe.json";
    // A named pipe with no writer; a plain read of it would block, so the reader must refuse it by
    // its file type.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path big = dir_ / "big.json";
    {
        std::ofstream out(big);
        // The text is valid JSON followed by 1048576 spaces, so only its size, just over 1 MiB,
        // can cause the refusal.
        out << WithSteps("") << std::string(1 << 20, ' ');  // valid JSON, but more than a plan is
    }
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir_.string(), "is a folder"},
        {pipe.string(), "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {big.string(), "is larger than 1 MiB"},
    };
    // Each refusal gives the path, a colon, then the reason.
    for (const auto& c : cases) {
        const PlanReading r = ReadPlanFile(c.path);
        EXPECT_FALSE(r.plan) << c.path;
        EXPECT_THAT(r.error, HasSubstr(c.path + ": " + c.message));
    }
}

// Without a board, HOT 400 passes, because only board limits would refuse it, but HOT below COLD
// is still reported.
TEST(CampaignPlan, WithoutABoardEverythingButTheBoardsLimitsIsChecked) {
    CampaignPlan plan = ExamplePlan();
    plan.steps = {{400, 20}, {30, 40}};
    EXPECT_EQ(CheckPlanWithoutBoard(plan), std::vector<std::string>{"step 2: hot_C 30 is below cold_C 40"});
    plan.points = 1;
    plan.steps.clear();
    // Problems come back in the order points, then steps, and the points message gives its reason.
    EXPECT_EQ(CheckPlanWithoutBoard(plan),
              (std::vector<std::string>{"points: 1 is fewer than 3 (a fit needs three points to show its scatter)", "steps: the list is empty"}));
}

}  // namespace
}  // namespace kelvara::measure
