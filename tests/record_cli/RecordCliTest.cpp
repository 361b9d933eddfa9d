// kelvara-cli record against the simulated board on a real pty, at the board's fastest rate
// (100 lines/s): every line the board sent is a row, and a recording process killed with SIGKILL
// leaves a readable file that lacks at most the last second's rows. A pulled cable is a gap the
// recording lists and fails on, and the board's pace is set back at the end. FILE.json beside the
// recording says the date, the board, the module and the pace its rows do not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Simulator.h"
#include "measure/TelemetryLogRow.h"
#include "support/Eventually.h"

extern char** environ;

namespace kelvara {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Rows {
    std::vector<std::string> lines;  // complete lines (CR LF removed), the header first
    bool tailComplete = true;        // the file ends with CR LF
};

Rows ReadRows(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    Rows rows;
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        rows.lines.push_back(text.substr(pos, end - pos));
    rows.tailComplete = pos == text.size();
    return rows;
}

std::uint64_t BoardTime(const std::string& row) {
    const std::size_t a = row.find('\t') + 1;
    return std::stoull(row.substr(a, row.find('\t', a) - a));
}

class RecordCli : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvara-record-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        km7240sim::SimulatorOptions options;
        options.portsDirectory = (dir_ / "ports").string();
        options.noise = 0;
        options.settings = settings_;
        simulator_ = std::make_unique<km7240sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator_->Start(&error)) << error;
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        simulator_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void StartRecording(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {KELVARA_CLI_PATH, "record", "--out", Out().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"KELVARA_PORTS_DIR=" + (dir_ / "ports").string(),
                                        "XDG_STATE_HOME=" + (dir_ / "state").string()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KELVARA_PORTS_DIR=", 0) != 0 && std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir_ / "cli.log").string();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits (re-reading the file as it grows) until it holds at least `rows` rows.
    bool WaitForRows(std::size_t rows, std::chrono::seconds limit) {
        return kelvara::test::Eventually(
            [&] {
                const Rows r = ReadRows(Out());
                return !r.lines.empty() && r.lines.size() - 1 >= rows;
            },
            limit);
    }

    // The process's exit status, waiting on its pid descriptor at most `limit`.
    int WaitForExit(std::chrono::milliseconds limit) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(limit.count()));
            ::close(fd);
        }
        int status = -1;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return status;
    }

    // Waits for "<prefix><number>" in the program's output; the number.
    bool WaitForLog(const std::string& prefix, std::uint64_t* number, std::chrono::seconds limit) {
        return kelvara::test::Eventually(
            [&] {
                const std::string log = CliLog();
                const std::size_t at = log.find(prefix);
                if (at == std::string::npos || log.find('\n', at) == std::string::npos) return false;
                *number = std::stoull(log.substr(at + prefix.size()));
                return true;
            },
            limit);
    }

    std::string CliLog() const {
        std::ifstream in(dir_ / "cli.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path Out() const { return dir_ / "run.ztxt"; }

    fs::path dir_;
    km7240sim::BoardSettings settings_;
    std::unique_ptr<km7240sim::Simulator> simulator_;
    pid_t pid_ = -1;
};

TEST_F(RecordCli, EveryLineTheBoardSentIsARowOnce) {
    StartRecording({"--period", "1"});
    ASSERT_TRUE(WaitForRows(500, 30s)) << CliLog();
    // Telemetry off on the board itself: from here on no line is sent.
    simulator_->ModifyBoard([](km7240sim::BoardState& b) { b.settings.telemetryMask = 0; });
    // The lines before the file's first row came while the board session started.
    std::uint64_t first = 0;
    ASSERT_TRUE(WaitForLog("first row: line ", &first, 10s)) << CliLog();
    // (a line the board thread was already writing still counts: look again once it arrived)
    ASSERT_TRUE(WaitForRows(simulator_->TelemetryLinesSent() - (first - 1), 10s)) << CliLog();
    const std::uint64_t sent = simulator_->TelemetryLinesSent();
    ASSERT_TRUE(WaitForRows(sent - (first - 1), 10s)) << "sent " << sent << "; " << CliLog();
    ::kill(pid_, SIGINT);
    const int status = WaitForExit(10s);
    ASSERT_TRUE(WIFEXITED(status)) << CliLog();
    EXPECT_EQ(WEXITSTATUS(status), 0) << CliLog();

    // The last line on stdout: FILE, rows, bytes, seconds, "lines FIRST..LAST" of the session.
    const std::string log = CliLog();
    const std::size_t at = log.rfind("\tlines ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(std::stoull(log.substr(at + 7)), first);
    const std::uint64_t last = std::stoull(log.substr(log.find("..", at) + 2));
    const Rows rows = ReadRows(Out());
    EXPECT_TRUE(rows.tailComplete);
    ASSERT_GE(first, 1u);
    EXPECT_EQ(last, sent) << "the device applied every line the board sent";
    ASSERT_EQ(rows.lines.size() - 1, sent - (first - 1)) << log;
    EXPECT_EQ(rows.lines[0], measure::TelemetryLogHeader());
    for (std::size_t i = 2; i < rows.lines.size(); ++i)
        ASSERT_GT(BoardTime(rows.lines[i]), BoardTime(rows.lines[i - 1])) << "row " << i;
    EXPECT_NE(log.find("\t" + std::to_string(rows.lines.size() - 1) + " rows\t"), std::string::npos) << log;
    std::printf("%llu lines sent by the board, %llu of them before the recording began, %zu rows in the file\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(first - 1), rows.lines.size() - 1);
}

TEST_F(RecordCli, AKilledRecordingKeepsEveryRowButTheLastSecond) {
    StartRecording({"--period", "1"});
    ASSERT_TRUE(WaitForRows(300, 30s)) << CliLog();
    // 100 lines a second: every row but those of the last second is in the file. A recorder on a
    // stalled machine (a sanitizer build) may not have received the last lines yet; it is given
    // time to catch up, since lines it never had are no rows the kill took.
    // (sentBefore also counts the few lines of the session's start, before the recording began:
    // the bound is the stricter for them)
    const std::uint64_t sentBefore = simulator_->TelemetryLinesSent();
    ASSERT_TRUE(WaitForRows(sentBefore - std::min<std::uint64_t>(sentBefore, 100), 10s))
        << "the rows of lines sent more than a second ago are not in the file; " << CliLog();
    ::kill(pid_, SIGKILL);
    const std::uint64_t sentAtKill = simulator_->TelemetryLinesSent();
    const int status = WaitForExit(10s);
    ASSERT_TRUE(WIFSIGNALED(status));

    const Rows rows = ReadRows(Out());
    EXPECT_TRUE(rows.tailComplete) << "a row was cut in half";
    ASSERT_GE(rows.lines.size(), 2u);
    const std::size_t written = rows.lines.size() - 1;
    for (std::size_t i = 1; i < rows.lines.size(); ++i)
        ASSERT_EQ(std::count(rows.lines[i].begin(), rows.lines[i].end(), '\t'), measure::kTelemetryLogColumns - 1) << i;
    std::printf("killed after %zu rows written; the board had sent %llu lines before the kill, %llu at it\n",
                written, static_cast<unsigned long long>(sentBefore), static_cast<unsigned long long>(sentAtKill));
    EXPECT_LE(written, sentAtKill);
}

TEST_F(RecordCli, APulledCableIsAGapListedBesideTheFileAndTheRecordingFails) {
    struct Case {
        const char* why;
        bool replug;
        const char* cause;
    };
    const Case cases[] = {{"back after a while", true, "\tlink lost"}, {"never back", false, "\tlink lost until the end"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"run.ztxt", "run.ztxt.gaps"}) fs::remove(dir_ / name);  // the case before's
        StartRecording({"--duration", "6"});
        ASSERT_TRUE(WaitForRows(5, 30s)) << CliLog();
        ASSERT_TRUE(simulator_->Unplug());
        // The outage itself, twice the gap limit of a second; not a wait for an outcome.
        std::this_thread::sleep_for(2s);
        if (c.replug) {
            std::string error;
            ASSERT_TRUE(simulator_->Replug(&error)) << error;
        }
        const int status = WaitForExit(30s);
        ASSERT_TRUE(WIFEXITED(status)) << CliLog();
        EXPECT_EQ(WEXITSTATUS(status), 1) << CliLog();
        EXPECT_NE(CliLog().find("gap in the recording: "), std::string::npos) << CliLog();
        // The list: its header and the gap, with the cause; nothing of it in the *.ztxt itself.
        std::ifstream gaps(dir_ / "run.ztxt.gaps");
        std::vector<std::string> lines;
        for (std::string line; std::getline(gaps, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();  // CR LF, as the recording itself
            lines.push_back(line);
        }
        ASSERT_GE(lines.size(), 2u) << CliLog();
        EXPECT_EQ(lines[0], "start\tend\tseconds\tcause");
        EXPECT_NE(lines[1].find(c.cause), std::string::npos) << lines[1];
        if (c.replug) {
            EXPECT_EQ(lines.back().find("until the end"), std::string::npos) << lines.back();
        }
        const Rows rows = ReadRows(Out());
        for (std::size_t i = 1; i < rows.lines.size(); ++i)
            ASSERT_EQ(std::count(rows.lines[i].begin(), rows.lines[i].end(), '\t'), measure::kTelemetryLogColumns - 1) << i;
        if (!c.replug) {
            std::string error;
            ASSERT_TRUE(simulator_->Replug(&error)) << error;
        }
    }
}

TEST_F(RecordCli, TheBoardsPaceIsSetBackAndARecordingWithoutGapsSucceeds) {
    StartRecording({"--period", "1", "--duration", "2"});
    const int status = WaitForExit(30s);
    ASSERT_TRUE(WIFEXITED(status)) << CliLog();
    EXPECT_EQ(WEXITSTATUS(status), 0) << CliLog();
    std::vector<std::string> periods;
    for (const std::string& c : simulator_->Commands().Texts())
        if (c.rfind("02 ", 0) == 0) periods.push_back(c);
    EXPECT_EQ(periods, (std::vector<std::string>{"02 10 87ff", "02 1 87FF", "02 10 87FF"}));
    EXPECT_FALSE(fs::exists(dir_ / "run.ztxt.gaps"));
}

// "2026-12-17T15:04:05Z" as a time.
std::chrono::system_clock::time_point FromUtcText(const std::string& text) {
    std::tm tm{};
    EXPECT_NE(::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm), nullptr) << text;
    return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

TEST_F(RecordCli, TheSidecarSaysWhatTheRowsDoNot) {
    const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    StartRecording({"--period", "5", "--duration", "1", "--module", "TM-7"});
    const int status = WaitForExit(30s);
    ASSERT_TRUE(WIFEXITED(status)) << CliLog();
    ASSERT_EQ(WEXITSTATUS(status), 0) << CliLog();
    const auto after = std::chrono::system_clock::now();

    std::ifstream in(dir_ / "run.ztxt.json");
    ASSERT_TRUE(in) << "no sidecar beside the recording";
    const nlohmann::json side = nlohmann::json::parse(in);
    EXPECT_EQ(side["file"], "run.ztxt");
    EXPECT_EQ(side["board"]["serial"], "SIM00001");
    EXPECT_NEAR(side["board"]["shunt_GEN_ohm"].get<double>(), settings_.shunts[0], 1e-6);
    EXPECT_NEAR(side["board"]["shunt_LOAD_ohm"].get<double>(), settings_.shunts[1], 1e-6);
    EXPECT_NEAR(side["board"]["hot_sensor_factor"].get<double>(), settings_.sensorFactors[0], 1e-5);
    EXPECT_NEAR(side["board"]["cold_sensor_factor"].get<double>(), settings_.sensorFactors[1], 1e-5);
    EXPECT_EQ(side["module"]["id"], "TM-7");
    EXPECT_EQ(side["telemetry_period_ms"], 50) << "the pace the rows were taken at, not the session's";
    EXPECT_EQ(side["settings"]["control"], "PC");
    EXPECT_TRUE(side["settings"]["hot"]["setpoint_C"].is_number());
    EXPECT_EQ(side["software"].get<std::string>().rfind("kelvara ", 0), 0u);

    // The start is this run's, and its local text names the day and the time of the rows' clock.
    const auto start = FromUtcText(side["start_utc"].get<std::string>());
    EXPECT_LE(before, start);
    EXPECT_LE(start, after);
    const std::string local = side["start_local"];
    const std::time_t startSeconds = std::chrono::system_clock::to_time_t(start);
    std::tm day{};
    ::localtime_r(&startSeconds, &day);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S", &day);
    EXPECT_EQ(local.substr(0, 19), expected) << local;
    const Rows rows = ReadRows(Out());
    ASSERT_GE(rows.lines.size(), 2u);
    EXPECT_EQ(rows.lines[0], measure::TelemetryLogHeader()) << "the recording's own header is unchanged";
}

}  // namespace
}  // namespace kelvara
