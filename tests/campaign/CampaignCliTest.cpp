// kelvara-cli campaign against the simulated board: a module with known S, R and K, fast thermal
// blocks, the program run as an operator runs it (its own process, the board found as a port).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Simulator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// These are the simulated module's parameters; the program's fitted S, R, K and ZT are checked
// against them.
constexpr double kSeebeck = 0.0455;      // V/K, whole module
constexpr double kResistance = 2.2;      // ohm
constexpr double kConductance = 0.62;    // W/K

// Splits on commas with no quoting. getline drops a trailing empty field, so a line ending in a
// comma gets one added: "a,b," gives three fields, and an empty line gives none.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// A CSV file as rows of name -> field, after checking every row has the header's width.
std::vector<std::map<std::string, std::string>> ReadCsv(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::map<std::string, std::string>> rows;
    // A missing or empty file fails the test and returns no rows, so the callers' size checks fail
    // as well.
    if (!std::getline(in, line)) {
        ADD_FAILURE() << path << " has no header";
        return rows;
    }
    const auto header = SplitCsv(line);
    while (std::getline(in, line)) {
        const auto fields = SplitCsv(line);
        EXPECT_EQ(fields.size(), header.size()) << path << ": " << line;
        std::map<std::string, std::string> row;
        // Fields missing from a short line are left out of the row, and Number then reports them
        // as absent.
        for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

// Returns NaN after recording a failure, and NaN also fails every EXPECT_NEAR it reaches.
double Number(const std::map<std::string, std::string>& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || it->second.empty()) {
        ADD_FAILURE() << "no " << column;
        return NAN;
    }
    return std::stod(it->second);
}

class CampaignCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the buffer must be writable, and afterwards it
        // holds the name of the folder it made.
        char pattern[] = "/tmp/kelvara-campaign-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        km7240sim::SimulatorOptions options;
        options.portsDirectory = (dir_ / "ports").string();
        // No noise and short time constants keep the fitted values close to the bench's and the
        // runs quick.
        options.noise = 0;
        options.bench.seebeck = kSeebeck;
        options.bench.internalResistance = kResistance;
        options.bench.thermalConductance = kConductance;
        options.bench.regulatorTimeConstant = 0.3;  // the simulator's fast blocks
        options.bench.driftTimeConstant = 4;
        simulator_ = std::make_unique<km7240sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator_->Start(&error)) << error;
    }

    void TearDown() override {
        // A child still running, because its test failed before waiting, is killed and reaped so
        // that it does not outlive the test or keep using the folder.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (errRead_ >= 0) ::close(errRead_);
        // The simulator, whose ports live under dir_, is stopped before the folder is removed.
        simulator_.reset();
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }

    void WritePlan(const std::string& json) { std::ofstream(dir_ / "plan.json") << json; }

    // Starts kelvara-cli with these arguments; stdout goes to a file, stderr to a pipe the test reads.
    void Spawn(const std::vector<std::string>& args) {
        if (errRead_ >= 0) ::close(errRead_);  // the previous program's, read to its end
        // argv points into the strings that words owns, so words must live until posix_spawn has
        // returned.
        std::vector<std::string> words{KELVARA_CLI_PATH};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);

        // The child sees only these variables: where to look for the board's ports, a state folder
        // inside the test folder, and a minimal PATH.
        std::vector<std::string> env{"KELVARA_PORTS_DIR=" + (portsDir_.empty() ? dir_ / "ports" : portsDir_).string(),
                                     "XDG_STATE_HOME=" + (dir_ / "state").string(), "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (dir_ / "stdout.txt").string();
        // stdout.txt is truncated at each spawn, so it holds only the latest program's output.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        // The child closes its copy of the read end. Once the parent has closed its write end too,
        // read returns 0 when the program's stderr closes, which is how ReadErrUntil finds the
        // end.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // posix_spawn returns an error number instead of setting errno, so anything other than 0
        // is a failure.
        ASSERT_EQ(::posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        errRead_ = pipeFds[0];
    }

    // Reads the program's stderr until a line containing `text` (true) or its end (false).
    // The campaign is bounded by its plan; the limit only keeps a broken run from hanging the suite.
    bool ReadErrUntil(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Each call scans err_ from its start, so a line that an earlier call read still matches;
        // the tests clear err_ before each new program. Only whole lines ending in a newline are
        // searched, and a partial last line waits for more data.
        std::size_t scanned = 0;
        for (;;) {
            for (std::size_t end; (end = err_.find('\n', scanned)) != std::string::npos; scanned = end + 1)
                if (err_.substr(scanned, end - scanned).find(text) != std::string::npos) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{errRead_, POLLIN, 0};
            // poll waits no longer than the time left, and a timeout or error ends the search with
            // false.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(errRead_, buffer, sizeof buffer);
            // A read of 0 is end of file, meaning every writer has closed the pipe.
            if (n <= 0) return false;
            err_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int WaitForExit() {
        // Text that no line holds makes the search run until the pipe closes or the limit passes,
        // so err_ is complete before the exit status is taken.
        ReadErrUntil("\x01never printed\x01");  // to the end of its output
        int status = 0;
        EXPECT_EQ(::waitpid(child_, &status, 0), child_);
        child_ = -1;
        // -1 marks a program that did not exit normally, for example one killed by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    fs::path portsDir_;  // where the program looks for the board; the simulator's folder when empty
    std::unique_ptr<km7240sim::Simulator> simulator_;
    pid_t child_ = -1;
    int errRead_ = -1;
    // err_ collects the program's stderr across calls until a test clears it.
    std::string err_;
};

TEST_F(CampaignCli, ThreeSetpointsGiveTheModulesParametersAndTheBenchIsPutBack) {
    const km7240sim::BoardState before = simulator_->Board();
    // settle_s 0 keeps the run short. Three steps of five points each hold the cold side at 20 C.
    WritePlan(R"({"version": 1, "points": 5, "source": "GEN", "settle_s": 0, "steady": false,
                  "tolerance_K": 0.5, "reach_timeout_s": 60,
                  "steps": [{"hot_C": 50, "cold_C": 20}, {"hot_C": 70, "cold_C": 20}, {"hot_C": 90, "cold_C": 20}]})");
    Spawn({"campaign", (dir_ / "plan.json").string(), "--out", (dir_ / "out").string(), "--timeout", "10"});
    const int code = WaitForExit();
    ASSERT_EQ(code, 0) << err_;

    const auto results = ReadCsv(dir_ / "out" / "results.csv");
    ASSERT_EQ(results.size(), 3u) << err_;
    // These are the plan's hot setpoints, in step order.
    const double hot[] = {50, 70, 90};
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& row = results[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_EQ(row.at("step"), std::to_string(i + 1));
        EXPECT_NEAR(Number(row, "THot_set_C"), hot[i], 1e-6);
        // The measured hot side must be within the plan's tolerance_K of its setpoint.
        EXPECT_NEAR(Number(row, "THot_C"), hot[i], 0.5);
        const double s = Number(row, "S_V_per_K");
        const double r = Number(row, "Rint_ohm");
        const double k = Number(row, "K_W_per_K");
        // This is the mean temperature in kelvin for ZT = S² T / (R K). Example: at 50 C and 20 C,
        // Tm = 308.15 K and zt = 0.0455² × 308.15 / (2.2 × 0.62) ≈ 0.468.
        const double tm = (Number(row, "THot_C") + Number(row, "TCold_C")) / 2 + 273.15;
        const double zt = kSeebeck * kSeebeck * tm / (kResistance * kConductance);
        EXPECT_NEAR(s, kSeebeck, kSeebeck * 0.02);
        EXPECT_NEAR(r, kResistance, kResistance * 0.02);
        EXPECT_NEAR(k, kConductance, kConductance * 0.05);
        // ZT gets the same 5% bound as K, which is the widest bound of the three fitted values.
        EXPECT_NEAR(Number(row, "ZT"), zt, zt * 0.05);
    }
    // Three steps of five points give 15 rows.
    EXPECT_EQ(ReadCsv(dir_ / "out" / "points.csv").size(), 15u);
    EXPECT_TRUE(fs::exists(dir_ / "out" / "plan.json"));

    // The module over temperature: the steps' lines through 25 C, and ZT at each step's Tm.
    std::map<std::string, std::map<std::string, std::string>> module;
    // module keeps only the last row of each quantity, so the ZT rows, one per step, are counted
    // separately.
    int ztRows = 0;
    for (const auto& row : ReadCsv(dir_ / "out" / "module.csv")) {
        module[row.at("quantity")] = row;
        ztRows += row.at("quantity") == "ZT" ? 1 : 0;
    }
    EXPECT_EQ(ztRows, 3);
    EXPECT_NEAR(Number(module["R_25C"], "value"), kResistance, kResistance * 0.02);
    EXPECT_NEAR(Number(module["S_25C"], "value"), kSeebeck, kSeebeck * 0.02);
    EXPECT_NEAR(Number(module["K_25C"], "value"), kConductance, kConductance * 0.05);
    EXPECT_GT(Number(module["R_tc"], "u"), 0);
    std::ifstream json(dir_ / "out" / "run.json");
    const std::string record((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    // These fragments are searched as plain text, so they depend on run.json's exact spacing after
    // colons.
    for (const char* key : {"\"plan\": {", "\"hot_C\": 90", "\"end_utc\": \"20", "\"couples\": null"})
        EXPECT_NE(record.find(key), std::string::npos) << key << "\n" << record;

    // The board as it was: load off, setpoints and regulators as before the campaign.
    const km7240sim::BoardState after = simulator_->Board();
    EXPECT_EQ(after.bench.LoadLevel(), 0);
    for (auto side : {km7240sim::kHot, km7240sim::kCold}) {
        EXPECT_EQ(after.bench.SetPoint(side), before.bench.SetPoint(side)) << side;
        EXPECT_EQ(after.bench.Regulating(side), before.bench.Regulating(side)) << side;
    }
    const std::vector<std::string> log = simulator_->Commands().Texts();
    // Returns the newest logged command that starts with prefix, or an empty string if none does.
    auto last = [&](const std::string& prefix) {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return *it;
        return std::string();
    };
    EXPECT_EQ(last("06 "), "06 0 2 20 00");
    EXPECT_EQ(last("30 1 ,"), "30 1 , 20");  // the simulator starts at HOT 100, COLD 20, regulators off
    // The last regulator command of each side stops it, as it stood before.
    for (const char* side : {"30 0 ", "30 1 "}) {
        std::string lastRun;
        for (const auto& c : log)
            if (c.rfind(side, 0) == 0 && (c.size() == 6)) lastRun = c;
        EXPECT_EQ(lastRun, std::string(side) + "0");
    }
    // Every setpoint of the plan went out, in order, before the load moved at that step.
    std::vector<std::string> setpoints;
    for (const auto& c : log)
        if (c.rfind("30 0 ,", 0) == 0) setpoints.push_back(c);
    // The plan's three setpoints go out first, then the hot side's starting 100, sent back at the
    // end.
    EXPECT_THAT(setpoints, ::testing::ElementsAre("30 0 , 50", "30 0 , 70", "30 0 , 90", "30 0 , 100"));
}

TEST_F(CampaignCli, AKillMidCampaignLeavesReadableFilesWithEveryPointTakenBeforeIt) {
    // Two steps of six points each; the second step must be under way when the kill comes.
    WritePlan(R"({"version": 1, "points": 6, "settle_s": 0, "reach_timeout_s": 60,
                  "steps": [{"hot_C": 50, "cold_C": 20}, {"hot_C": 70, "cold_C": 20}]})");
    Spawn({"campaign", (dir_ / "plan.json").string(), "--out", (dir_ / "out").string(), "--timeout", "10"});
    // Once step 2's second point is reported, step 1 is finished and its result row should be on
    // disk.
    ASSERT_TRUE(ReadErrUntil("step 2 point 2 of 6")) << err_;
    // SIGKILL gives the program no chance to tidy up, so the files hold only what it wrote as it
    // went.
    ASSERT_EQ(::kill(child_, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child_, &status, 0), child_);
    child_ = -1;
    ASSERT_TRUE(WIFSIGNALED(status));
    ReadErrUntil("\x01never printed\x01");  // whatever it wrote before it died

    // Every point the program reported is in the file; the rows are whole.
    std::set<std::pair<int, int>> reported;
    std::istringstream lines(err_);
    for (std::string line; std::getline(lines, line);) {
        int step = 0, point = 0;
        // Only progress lines of the form "step N point M of ..." are collected.
        if (std::sscanf(line.c_str(), "step %d point %d of", &step, &point) == 2) reported.insert({step, point});
    }
    // There are at least step 1's six points plus step 2's first two.
    ASSERT_GE(reported.size(), 8u) << err_;
    std::set<std::pair<int, int>> written;
    for (const auto& row : ReadCsv(dir_ / "out" / "points.csv"))
        written.insert({std::stoi(row.at("step")), std::stoi(row.at("point"))});
    // Every reported point must be in points.csv, and extra written points are allowed. ReadCsv
    // has already checked that each row has the header's width.
    for (const auto& p : reported) EXPECT_TRUE(written.count(p)) << "step " << p.first << " point " << p.second;
    const auto results = ReadCsv(dir_ / "out" / "results.csv");
    // Only step 1 finished, so there is exactly one result row.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].at("S_V_per_K").empty());
}

TEST_F(CampaignCli, CtrlCStopsTheCampaignAndPutsTheBenchBack) {
    const km7240sim::BoardState before = simulator_->Board();
    WritePlan(R"({"version": 1, "points": 6, "settle_s": 0, "reach_timeout_s": 60,
                  "steps": [{"hot_C": 50, "cold_C": 20}, {"hot_C": 70, "cold_C": 20}]})");
    Spawn({"campaign", (dir_ / "plan.json").string(), "--out", (dir_ / "out").string(), "--timeout", "10"});
    // The interrupt comes during step 1, before any step is done.
    ASSERT_TRUE(ReadErrUntil("step 1 point 2 of 6")) << err_;
    ASSERT_EQ(::kill(child_, SIGINT), 0);
    // An exit code of 1, rather than the -1 of a death by signal, shows that the program caught
    // SIGINT and ended on its own.
    EXPECT_EQ(WaitForExit(), 1) << err_;
    EXPECT_THAT(err_, HasSubstr("stopped by a signal, 0 of 2 steps done"));
    const km7240sim::BoardState after = simulator_->Board();
    EXPECT_EQ(after.bench.LoadLevel(), 0);
    for (auto side : {km7240sim::kHot, km7240sim::kCold}) {
        EXPECT_EQ(after.bench.SetPoint(side), before.bench.SetPoint(side)) << side;
        EXPECT_EQ(after.bench.Regulating(side), before.bench.Regulating(side)) << side;
    }
    // empty() passes only if results.csv exists with a header, because ReadCsv fails a file
    // without one.
    EXPECT_TRUE(ReadCsv(dir_ / "out" / "results.csv").empty());
    // At least the two points reported before the signal were written.
    EXPECT_GE(ReadCsv(dir_ / "out" / "points.csv").size(), 2u);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Every name in a folder with its bytes (a link by its target), to see that nothing changed.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // A link is recorded by its target and not followed, so retargeting it shows as a change,
        // while its target's contents are not compared.
        files[name] = fs::is_symlink(e.symlink_status()) ? "-> " + fs::read_symlink(e.path()).string() : ReadBytes(e.path());
    }
    return files;
}

TEST_F(CampaignCli, ASweepThatFindsNoBoardLeavesTheEarlierResultsAsTheyWere) {
    fs::create_directories(dir_ / "run1");
    // These stand in the folder as the results of an earlier run.
    std::ofstream(dir_ / "run1" / "results.csv") << "step,S_V_per_K\n1,0.0455\n";
    std::ofstream(dir_ / "run1" / "points.csv") << "step,point\n1,1\n1,2\n";
    const auto before = Contents(dir_ / "run1");
    // The ports folder exists but is empty, so the program finds no board there.
    portsDir_ = dir_ / "no-board-here";
    fs::create_directories(portsDir_);
    // The short timeout makes the failure come quickly.
    Spawn({"sweep", "--points", "4", "--settle", "0", "--out", (dir_ / "run1").string(), "--timeout", "0.5"});
    EXPECT_EQ(WaitForExit(), 1) << err_;
    // The same names and bytes show that the failed sweep neither wrote nor moved anything in the
    // folder.
    EXPECT_EQ(Contents(dir_ / "run1"), before);
}

TEST_F(CampaignCli, ACampaignThatEndsEarlyKeepsTheFolderOfTheOneBeforeAsBackups) {
    WritePlan(R"({"version": 1, "points": 3, "settle_s": 0, "reach_timeout_s": 60, "steps": [{"hot_C": 50, "cold_C": 20}]})");
    Spawn({"campaign", (dir_ / "plan.json").string(), "--out", (dir_ / "out").string(), "--timeout", "10"});
    ASSERT_EQ(WaitForExit(), 0) << err_;
    // This snapshot of the completed first run is what the backups are compared with.
    const auto first = Contents(dir_ / "out");
    ASSERT_EQ(ReadCsv(dir_ / "out" / "results.csv").size(), 1u);

    // Cleared so that the search below cannot match the first program's "step 1 point 1" line.
    err_.clear();
    WritePlan(R"({"version": 1, "points": 6, "settle_s": 0, "reach_timeout_s": 60,
                  "steps": [{"hot_C": 60, "cold_C": 20}, {"hot_C": 70, "cold_C": 20}]})");
    Spawn({"campaign", (dir_ / "plan.json").string(), "--out", (dir_ / "out").string(), "--timeout", "10"});
    // The interrupt comes after the first point of the second campaign.
    ASSERT_TRUE(ReadErrUntil("step 1 point 1 of 6")) << err_;
    ASSERT_EQ(::kill(child_, SIGINT), 0);
    EXPECT_EQ(WaitForExit(), 1) << err_;

    const auto second = Contents(dir_ / "out");
    for (const char* name : {"results", "points", "plan"}) {
        const std::string file = std::string(name) + (std::string(name) == "plan" ? ".json" : ".csv");
        SCOPED_TRACE(file);
        // Each backup takes the file's base name with .bak in place of its extension.
        ASSERT_TRUE(second.count(std::string(name) + ".bak"));
        EXPECT_EQ(second.at(std::string(name) + ".bak"), first.at(file));
        // The new run has written its own file in place of the old one.
        EXPECT_NE(second.at(file), first.at(file));
    }
    EXPECT_GE(ReadCsv(dir_ / "out" / "points.csv").size(), 1u);
}

TEST_F(CampaignCli, TheOperatorsOwnPlanAndALinkInTheFolderAreLeftAlone) {
    fs::create_directories(dir_ / "out");
    const std::string plan = R"({"version": 1, "points": 3, "settle_s": 0, "reach_timeout_s": 60,
                                 "steps": [{"hot_C": 50, "cold_C": 20}]})";
    // The plan the campaign reads sits inside its own output folder.
    std::ofstream(dir_ / "out" / "plan.json") << plan;
    std::ofstream(dir_ / "precious.csv") << "not the campaign's\n";
    // results.csv is a link to a file outside the output folder.
    fs::create_symlink(dir_ / "precious.csv", dir_ / "out" / "results.csv");

    Spawn({"campaign", (dir_ / "out" / "plan.json").string(), "--out", (dir_ / "out").string(), "--leave-at-last-step",
           "--timeout", "10"});
    ASSERT_EQ(WaitForExit(), 0) << err_;
    // The plan it ran from must be byte for byte as written, with no plan.bak made.
    EXPECT_EQ(ReadBytes(dir_ / "out" / "plan.json"), plan);
    EXPECT_THAT(err_, HasSubstr("left as it is"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "plan.bak"));
    // The link's target is untouched. The link itself is moved to results.bak, and a fresh
    // results.csv with one row takes its place.
    EXPECT_EQ(ReadBytes(dir_ / "precious.csv"), "not the campaign's\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "out" / "results.bak")));
    EXPECT_EQ(ReadCsv(dir_ / "out" / "results.csv").size(), 1u);
}

// `plan --check` makes the campaign's own checks that need no board, says which it left out, and
// survives a file built to crash a reader.
TEST_F(CampaignCli, PlanCheckRefusesWhatACampaignWouldAndSaysWhatItDidNotCheck) {
    struct Case {
        std::string json;
        int code;
        const char* said;
    };
    // Code 0 accepts the plan and code 2 refuses it. Cases follow for a valid plan, a hot side
    // below the cold side, a number too large for a double, and 70000 unclosed brackets.
    const Case cases[] = {
        {R"({"version": 1, "steps": [{"hot_C": 60, "cold_C": 20}]})", 0, "not checked: the board's setpoint limits"},
        {R"({"version": 1, "steps": [{"hot_C": 60, "cold_C": 20}, {"hot_C": 10, "cold_C": 20}]})", 2,
         "step 2: hot_C 10 is below cold_C 20"},
        {R"({"version": 1, "steps": [{"hot_C": 1e999, "cold_C": 20}]})", 2, "steps[0].hot_C, line 1"},
        {std::string(70000, '['), 2, "nested deeper than 16 levels"},
    };
    // Each case runs a new program, and err_ is cleared so that an earlier case's message cannot
    // match.
    for (const Case& c : cases) {
        WritePlan(c.json);
        err_.clear();
        Spawn({"plan", "--check", (dir_ / "plan.json").string()});
        EXPECT_EQ(WaitForExit(), c.code) << err_;
        // The expected message may come on either stream, so stderr and stdout are searched
        // together.
        EXPECT_THAT(err_ + ReadBytes(dir_ / "stdout.txt"), HasSubstr(c.said));
    }
}

}  // namespace
