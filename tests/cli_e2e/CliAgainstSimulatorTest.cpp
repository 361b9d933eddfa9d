// kelvara-cli against km7240-sim, each run as the program a user starts: the simulator registers a
// virtual port in a private folder, the command line finds it there. The module's parameters are
// known, so the figures in results.csv are checked against the truth.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ChildProcess.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;

struct Module {
    double seebeck = 0.045;       // V/K
    double resistance = 1.2;      // ohm at 25 C
    double tempco = 0.004;        // 1/K
    double conductance = 0.65;    // W/K
    double hot = 100, cold = 20;  // the simulator's default setpoints, C
    double R() const { return resistance * (1 + tempco * ((hot + cold) / 2 - 25)); }
    double ZT() const { return seebeck * seebeck * ((hot + cold) / 2 + 273.15) / (R() * conductance); }
};

class CliAgainstSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvara-cli-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder / "ports");
    }
    void TearDown() override {
        simulator.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void StartSimulator(const Module& m) {
        simulator = std::make_unique<ChildProcess>();
        ASSERT_TRUE(simulator->Start({KM7240_SIM_PROGRAM, "--ports-dir", (folder / "ports").string(), "--run-regulators",
                                      "--fast-thermal", "--noise", "0.3", "--seebeck", std::to_string(m.seebeck), "--resistance",
                                      std::to_string(m.resistance), "--resistance-tempco", std::to_string(m.tempco),
                                      "--conductance", std::to_string(m.conductance), "--command-log",
                                      (folder / "commands.log").string()}));
        ASSERT_TRUE(simulator->WaitForText(false, "registered as", 10s)) << simulator->Err();
    }

    // The simulator's received commands, in order (it is stopped first, so the log is complete).
    std::vector<std::string> ReceivedCommands() {
        simulator->Signal(SIGTERM);
        EXPECT_TRUE(simulator->Wait(10s));
        std::vector<std::string> commands;
        std::ifstream log(folder / "commands.log");
        for (std::string line; std::getline(log, line);) {
            const std::size_t tab = line.rfind('\t');
            commands.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
        }
        return commands;
    }

    std::unique_ptr<ChildProcess> Cli(const std::vector<std::string>& args) {
        auto cli = std::make_unique<ChildProcess>();
        std::vector<std::string> argv = {KELVARA_CLI_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(cli->Start(argv, {"KELVARA_PORTS_DIR=" + (folder / "ports").string(),
                                      "XDG_STATE_HOME=" + (folder / "state").string()}));
        return cli;
    }

    std::filesystem::path folder;
    std::unique_ptr<ChildProcess> simulator;
};

// One CSV file: header names to the fields of each row.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ',');) fields.push_back(f);
        if (!line.empty() && line.back() == ',') fields.push_back("");
        if (header.empty()) {
            header = fields;
            continue;
        }
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

double Number(const std::map<std::string, std::string>& row, const std::string& name) {
    const auto it = row.find(name);
    if (it == row.end() || it->second.empty()) return std::nan("");
    return std::stod(it->second);
}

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
                                               "06 0 2 00 CC", "06 0 2 00 FF", "06 0 2 20 00", "06 0 2 20 00"}))
        << "the engine's load-off and the session's closing one";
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
    for (const char* line : {"mode: ", "HOT limits: 20.00 .. 250.00 C", "COLD limits: 5.00 .. 80.00 C",
                             "shunts: GEN 0.324638 ohm, LOAD 0.311628 ohm", "sensor factors: HOT 12.500000", "THot: "})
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
