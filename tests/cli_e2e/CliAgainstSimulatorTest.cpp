// kelvara-cli against km7240-sim, each run as the program a user starts: the simulator registers a
// virtual port in a private folder, the command line finds it there. The module's parameters are
// known, so the figures in results.csv are checked against the truth.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "SimulatorFixture.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;

TEST_F(CliAgainstSimulator, SweepFindsTheModulesParameters) {
    const Module m;
    StartSimulator(m);
    const auto out = folder / "run";
    // The steady-state gate lets the first point wait for the blocks to reach their setpoints.
    auto cli = Cli({"sweep", "--points", "6", "--settle", "0", "--steady", "--max-wait", "20", "--out", out.string(),
                    "--timeout", "10"});
    const std::optional<int> code = cli->Wait(120s);
    ASSERT_TRUE(code) << "kelvara-cli sweep did not end";
    ASSERT_EQ(*code, 0) << cli->Err();

    const auto results = ReadCsv(out / "results.csv");
    ASSERT_EQ(results.size(), 1u);
    const auto& r = results[0];
    EXPECT_EQ(r.at("step"), "1");
    EXPECT_EQ(r.at("source"), "GEN");
    EXPECT_EQ(r.at("points"), "6");
    EXPECT_NEAR(Number(r, "dT_K"), m.hot - m.cold, 0.5);
    EXPECT_NEAR(Number(r, "S_V_per_K"), m.seebeck, 0.02 * m.seebeck);
    EXPECT_NEAR(Number(r, "Rint_ohm"), m.R(), 0.02 * m.R());
    EXPECT_NEAR(Number(r, "K_W_per_K"), m.conductance, 0.05 * m.conductance);
    EXPECT_NEAR(Number(r, "ZT"), m.ZT(), 0.05 * m.ZT());
    EXPECT_NEAR(Number(r, "S_couple_V_per_K"), m.seebeck / 127, 0.02 * m.seebeck / 127);

    const auto points = ReadCsv(out / "points.csv");
    ASSERT_EQ(points.size(), 6u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].at("point"), std::to_string(i + 1));
        EXPECT_EQ(points[i].at("settled"), "1") << i;
    }
    EXPECT_NE(cli->Out().find("ZT"), std::string::npos) << "the figures are printed";

    const std::vector<std::string> commands = ReceivedCommands();
    const auto pcMode = std::find(commands.begin(), commands.end(), "16 0");
    ASSERT_NE(pcMode, commands.end());
    std::vector<std::string> loads;
    for (auto it = pcMode; it != commands.end(); ++it)
        if (it->rfind("06 ", 0) == 0) loads.push_back(*it);
    EXPECT_EQ(loads, (std::vector<std::string>{"06 0 2 20 00", "06 0 2 00 33", "06 0 2 00 66", "06 0 2 00 99",
                                               "06 0 2 00 CC", "06 0 2 00 FF", "06 0 2 20 00"}))
        << "the engine's load-off, confirmed, and nothing after it";
}

TEST_F(CliAgainstSimulator, InterruptStopsTheSweepWithTheLoadOff) {
    StartSimulator(Module{});
    auto cli = Cli({"sweep", "--points", "10", "--settle", "3", "--out", (folder / "run").string()});
    // Stopped while step 1 waits: the point of step 0 is in.
    ASSERT_TRUE(cli->WaitForText(true, "point 0: load", 30s)) << cli->Err();
    cli->Signal(SIGINT);
    const std::optional<int> code = cli->Wait(30s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_NE(cli->Err().find("stopped"), std::string::npos) << cli->Err();
    const std::vector<std::string> commands = ReceivedCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "06 0 2 20 00");
    // The points taken before the stop are kept.
    EXPECT_EQ(ReadCsv(folder / "run" / "points.csv").size(), 1u);
}

TEST_F(CliAgainstSimulator, AnswersWithoutABoardAndOnBadUsage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"status", "--timeout", "0.5"}, 1, "no board 'KM7240 A' appeared within 0.5 s"},
        {{"sweep", "--points", "3", "--settle", "0", "--out", (folder / "x").string(), "--serial", "NONE", "--timeout",
          "0.5"},
         1, "no board with serial number 'NONE' appeared within 0.5 s"},
        {{"sweep", "--points", "3"}, 2, "--settle is required"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
    };
    for (const Case& c : cases) {
        auto cli = Cli(c.args);
        const std::optional<int> code = cli->Wait(30s);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, c.code) << cli->Err();
        EXPECT_NE(cli->Err().find(c.message), std::string::npos) << cli->Err();
    }
}

TEST_F(CliAgainstSimulator, StatusPrintsWhatTheBoardReports) {
    StartSimulator(Module{});
    auto cli = Cli({"status"});
    const std::optional<int> code = cli->Wait(30s);
    ASSERT_TRUE(code);
    ASSERT_EQ(*code, 0) << cli->Err();
    for (const char* line : {"mode: PC", "HOT limits: 20.00 .. 250.00 C", "COLD limits: 5.00 .. 80.00 C",
                             "shunts: GEN 0.324638 ohm, LOAD 0.311628 ohm", "sensor factors: HOT 12.500000", "THot: ",
                             // status sends no load command, the only one the board answers with its position
                             "load level: unknown", "malformed telemetry lines: 0"})
        EXPECT_NE(cli->Out().find(line), std::string::npos) << line << "\n" << cli->Out();
}

}  // namespace
}  // namespace kelvara::test
