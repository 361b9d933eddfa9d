// kelvara-cli against km7240-sim, each run as the program a user starts: the simulator registers a
// virtual port in a private folder, the command line finds it there. The module's parameters are
// known, so the figures in results.csv are checked against the truth.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <thread>
#include <set>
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
    auto cli = Cli({"sweep", "--points", "6", "--settle", "0", "--steady", "--window", "2", "--max-wait", "20", "--out",
                    out.string(), "--timeout", "10", "--couples", "127"});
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

    // The ended run is in the module history, with the figures of its results.csv.
    auto history = Cli({"history", "--json"});
    ASSERT_EQ(history->Wait(30s), 0) << history->Err();
    const auto listed = nlohmann::json::parse(history->Out());
    ASSERT_EQ(listed["runs"].size(), 1u) << history->Out();
    const auto& run = listed["runs"][0];
    EXPECT_EQ(run["folder"], std::filesystem::canonical(out).string());
    EXPECT_EQ(run["source"], "sweep");
    EXPECT_EQ(run["steps"], 1);
    EXPECT_DOUBLE_EQ(run["Rint_ohm"].get<double>(), Number(r, "Rint_ohm"));
    EXPECT_DOUBLE_EQ(run["ZT"].get<double>(), Number(r, "ZT"));
    EXPECT_TRUE(run["u_ZT"].is_number());

    // The run's report, made without a display, carries the board's record and every point.
    auto report = Cli({"report", out.string()});
    const std::optional<int> reported = report->Wait(60s);
    ASSERT_TRUE(reported);
    ASSERT_EQ(*reported, 0) << report->Err();
    ChildProcess pdftotext;
    ASSERT_TRUE(pdftotext.Start({"/usr/bin/pdftotext", "-layout", (out / "report.pdf").string(), "-"}))
        << "pdftotext comes with poppler-utils (scripts/setup)";
    ASSERT_EQ(pdftotext.Wait(30s), std::optional<int>(0)) << pdftotext.Err();
    for (const char* expected : {"SIM00001", "Step 1: I-V", "Points not settled: 0 of 6."})
        EXPECT_NE(pdftotext.Out().find(expected), std::string::npos) << expected << "\n" << pdftotext.Out();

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

// The LOAD circuit is read behind the GEN shunt; corrected with the shunt the board reports, a
// LOAD sweep gives the module's own figures, as a GEN sweep does. run.json says what they rest on.
TEST_F(CliAgainstSimulator, LoadAndGenSweepsAgreeAndRunJsonTracesThem) {
    const Module m;
    StartSimulator(m);
    std::map<std::string, std::map<std::string, std::string>> rows;
    for (const char* source : {"GEN", "LOAD"}) {
        const auto out = folder / source;
        auto cli = Cli({"sweep", "--points", "6", "--settle", "0", "--steady", "--window", "2", "--max-wait", "20", "--source", source,
                        "--module", "TG-7", "--u-temp", "0.1", "--out", out.string(), "--timeout", "10"});
        const std::optional<int> code = cli->Wait(120s);
        ASSERT_TRUE(code) << "kelvara-cli sweep did not end";
        ASSERT_EQ(*code, 0) << cli->Err();
        const auto results = ReadCsv(out / "results.csv");
        ASSERT_EQ(results.size(), 1u);
        rows[source] = results[0];
        std::ifstream json(out / "run.json");
        const std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
        for (const char* key : {"\"software\"", "\"board\"", "\"shunt_GEN_ohm\": 0.3246", "\"id\": \"TG-7\"",
                                "\"couples\": null", "\"temperature_K\": 0.1", "\"start_utc\"", "\"end_utc\": \"20",
                                "\"S_couple_V_per_K\": \"no couple count\""})
            EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    }
    for (const char* column : {"Uoc_V", "Rint_ohm", "S_V_per_K", "Pmax_W", "ZT"}) {
        SCOPED_TRACE(column);
        const double gen = Number(rows["GEN"], column), load = Number(rows["LOAD"], column);
        EXPECT_NEAR(load, gen, 0.01 * std::fabs(gen));
    }
    EXPECT_NEAR(Number(rows["LOAD"], "Rint_ohm"), m.R(), 0.02 * m.R());
    EXPECT_EQ(rows["LOAD"]["flags"], "load-corrected");
    EXPECT_EQ(rows["GEN"]["couples"], "");
    EXPECT_GT(Number(rows["GEN"], "u_S_V_per_K"), 0);
}

TEST_F(CliAgainstSimulator, InterruptStopsTheSweepWithTheLoadOff) {
    StartSimulator(Module{});
    auto cli = Cli({"sweep", "--points", "10", "--settle", "3", "--out", (folder / "run").string()});
    // Stopped while step 1 waits: the point of step 0 is in.
    ASSERT_TRUE(cli->WaitForText(true, "point 1: load", 30s)) << cli->Err();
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

// A board that stops sending telemetry mid-sweep (the link up) or freezes for a while: no point is
// made of a line from before its load command. Telemetry stopped for good fails the sweep naming
// the point; a stall shorter than the limit only delays the point.
TEST_F(CliAgainstSimulator, SweepTakesNoPointFromStaleTelemetry) {
    struct Case {
        const char* what;
        const char* control;
        int code;
        std::size_t rows;
    };
    const Case cases[] = {
        {"telemetry stopped", "telemetry off", 1, 2},
        {"stalled 2 s", "stall 2", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartSimulator(Module{});
        const auto out = folder / c.what;
        auto cli = Cli({"sweep", "--points", "8", "--settle", "1", "--out", out.string()});
        // Once step 2's load command (position 72) is in, while its point settles.
        ASSERT_TRUE(WaitForLatestCommand("06 0 2 00 48", 60s)) << cli->Err();
        ASSERT_EQ(ControlReply(c.control).rfind("ok", 0), 0u);
        const std::optional<int> code = cli->Wait(90s);
        ASSERT_TRUE(code) << "kelvara-cli sweep did not end";
        EXPECT_EQ(*code, c.code) << cli->Err();
        if (c.code != 0) {
            EXPECT_NE(cli->Err().find("point 2 (load 72) was not taken: the board sent no telemetry newer than its load "
                                      "command for 5 s"),
                      std::string::npos)
                << cli->Err();
        }
        const auto points = ReadCsv(out / "points.csv");
        EXPECT_EQ(points.size(), c.rows);
        std::set<std::string> times;
        for (const auto& row : points) {
            EXPECT_TRUE(times.insert(row.at("board_time")).second) << "board_time " << row.at("board_time") << " repeats";
            EXPECT_GE(Number(row, "samples"), 1);
        }
        const std::vector<std::string> commands = ReceivedCommands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back(), "06 0 2 20 00");
    }
}

// Sensor noise three times the usual kept every point "not settled" under the old range rule; a
// steady bench must now be shown steady, just over a longer window.
TEST_F(CliAgainstSimulator, SteadySweepSettlesEveryPointOfANoisyBench) {
    StartSimulator(Module{}, {}, "3");
    const auto out = folder / "noisy";
    auto cli = Cli({"sweep", "--points", "3", "--settle", "1", "--steady", "--window", "5", "--max-wait", "120", "--out",
                    out.string()});
    const std::optional<int> code = cli->Wait(400s);
    ASSERT_TRUE(code) << "kelvara-cli sweep did not end";
    ASSERT_EQ(*code, 0) << cli->Err();
    const auto points = ReadCsv(out / "points.csv");
    ASSERT_EQ(points.size(), 3u);
    for (const auto& row : points) {
        EXPECT_EQ(row.at("settled"), "1") << row.at("point");
        EXPECT_LE(std::fabs(Number(row, "dT_rate_K_per_min")), 0.1) << row.at("point");
        EXPECT_GT(Number(row, "samples"), 1) << row.at("point");
        EXPECT_GT(Number(row, "U_sd_V"), 0) << "noise shows in the scatter";
    }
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

// A CLI run beside the window must not write into (or rotate away) the window's diagnostic log.
TEST_F(CliAgainstSimulator, DiagnosticLinesGoToTheCliOwnLog) {
    const auto logs = folder / "state" / "kelvara";
    auto cli = Cli({"status", "--timeout", "0.3"});
    ASSERT_TRUE(cli->Wait(30s));
    EXPECT_TRUE(std::filesystem::exists(logs / "kelvara-cli.log"));
    EXPECT_FALSE(std::filesystem::exists(logs / "kelvara.log"));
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

// list finds the simulator's board through the ports folder, as text and as JSON; status --json
// carries the board's figures (the simulator's limits and shunts are known).
TEST_F(CliAgainstSimulator, ListAndStatusAsTextAndJson) {
    auto none = Cli({"list", "--json"});
    ASSERT_EQ(none->Wait(30s), std::optional<int>(0)) << none->Err();
    const auto noBoards = nlohmann::json::parse(none->Out());
    for (const auto& b : noBoards.at("boards")) EXPECT_NE(b.at("backend"), "virtual port") << none->Out();

    StartSimulator(Module{});
    auto table = Cli({"list"});
    ASSERT_EQ(table->Wait(30s), std::optional<int>(0)) << table->Err();
    EXPECT_NE(table->Out().find("KM7240 A"), std::string::npos) << table->Out();
    EXPECT_NE(table->Out().find("virtual port"), std::string::npos) << table->Out();

    auto list = Cli({"list", "--json"});
    ASSERT_EQ(list->Wait(30s), std::optional<int>(0)) << list->Err();
    const auto boards = nlohmann::json::parse(list->Out()).at("boards");
    const auto sim = std::find_if(boards.begin(), boards.end(), [](const auto& b) { return b.at("backend") == "virtual port"; });
    ASSERT_NE(sim, boards.end()) << list->Out();
    EXPECT_EQ(sim->at("description"), "KM7240 A");
    EXPECT_FALSE(sim->at("serial").get<std::string>().empty());
    EXPECT_EQ(sim->at("device").get<std::string>().rfind("/dev/pts/", 0), 0u) << list->Out();

    auto status = Cli({"status", "--json"});
    ASSERT_EQ(status->Wait(30s), std::optional<int>(0)) << status->Err();
    const auto s = nlohmann::json::parse(status->Out());
    EXPECT_DOUBLE_EQ(s.at("limits").at("cold").at("max_C").get<double>(), 80.0);
    EXPECT_DOUBLE_EQ(s.at("limits").at("hot").at("max_C").get<double>(), 250.0);
    EXPECT_NEAR(s.at("shunts_ohm").at("gen").get<double>(), 0.324638, 1e-6);
    EXPECT_NEAR(s.at("hot").at("setpoint_C").get<double>(), 100.0, 0.01);

    auto bad = Cli({"list", "--frob"});
    EXPECT_EQ(bad->Wait(30s), std::optional<int>(2));
    EXPECT_NE(bad->Err().find("unknown option '--frob'"), std::string::npos) << bad->Err();
}

}  // namespace
}  // namespace kelvara::test
