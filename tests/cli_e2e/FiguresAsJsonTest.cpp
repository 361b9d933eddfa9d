// kelvara-cli sweep and campaign with --json against km7240-sim: stdout holds nothing but one JSON
// object per run or step, and each says what the same row of results.csv says.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimulatorFixture.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;

std::optional<double> WholeNumber(const std::string& text) {
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        if (used == text.size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Each non-empty line of `out` is the JSON form of the same row of the results file: the file's
// columns as keys, a number as a number, an empty field as null, a text as the text.
void ExpectRowsAsJson(const std::string& out, const std::filesystem::path& results) {
    std::ifstream in(results);
    std::string headerLine;
    ASSERT_TRUE(std::getline(in, headerLine)) << results;
    std::vector<std::string> names;
    std::stringstream split(headerLine);
    for (std::string name; std::getline(split, name, ',');) names.push_back(name);
    const auto rows = ReadCsv(results);

    std::vector<std::string> lines;
    std::stringstream outLines(out);
    for (std::string line; std::getline(outLines, line);)
        if (!line.empty()) lines.push_back(line);
    ASSERT_EQ(lines.size(), rows.size()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json object = nlohmann::json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(object.is_object()) << "not one JSON object: " << lines[i];
        ASSERT_EQ(object.size(), names.size()) << lines[i];
        for (const std::string& name : names) {
            ASSERT_TRUE(object.contains(name)) << name;
            const std::string& field = rows[i].at(name);
            const nlohmann::json& value = object[name];
            if (field.empty())
                EXPECT_TRUE(value.is_null()) << name << ": " << value;
            else if (const auto number = WholeNumber(field); number && name != "flags")
                EXPECT_TRUE(value.is_number() && value.get<double>() == *number) << name << ": " << value << " vs " << field;
            else
                EXPECT_EQ(value, field) << name;
        }
    }
}

TEST_F(CliAgainstSimulator, SweepAndCampaignPrintEachResultsRowAsOneJsonObject) {
    StartSimulator(Module{});
    const auto run = folder / "run";
    auto sweep = Cli({"sweep", "--json", "--points", "4", "--settle", "0", "--out", run.string(), "--timeout", "10"});
    const std::optional<int> swept = sweep->Wait(120s);
    ASSERT_TRUE(swept) << "kelvara-cli sweep did not end";
    ASSERT_EQ(*swept, 0) << sweep->Err();
    ExpectRowsAsJson(sweep->Out(), run / "results.csv");
    EXPECT_NE(sweep->Err().find("point 1:"), std::string::npos) << "progress stays on stderr: " << sweep->Err();

    const auto plan = folder / "plan.json";
    // Loose settling, so that two steps take seconds, not minutes.
    std::ofstream(plan) << R"({"version": 1, "points": 3, "settle_s": 0, "steady": false, "window_s": 2,
        "max_rate_K_per_min": 100, "tolerance_K": 5, "average_s": 0.5, "reach_timeout_s": 120,
        "steps": [{"hot_C": 100, "cold_C": 20}, {"hot_C": 98, "cold_C": 20}]})";
    const auto steps = folder / "steps";
    auto campaign = Cli({"campaign", plan.string(), "--json", "--out", steps.string()});
    const std::optional<int> ran = campaign->Wait(240s);
    ASSERT_TRUE(ran) << "kelvara-cli campaign did not end";
    ASSERT_EQ(*ran, 0) << campaign->Err();
    ExpectRowsAsJson(campaign->Out(), steps / "results.csv");
    ASSERT_EQ(ReadCsv(steps / "results.csv").size(), 2u);
}

}  // namespace
}  // namespace kelvara::test
