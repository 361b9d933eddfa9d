#pragma once
// kelvara-cli against km7240-sim, each run as the program a user starts: the simulator registers a
// virtual port in a private folder, the command line finds it there; the simulator's command log
// shows what the board received.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace kelvara::test {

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

    // `extra`: more of the simulator's options (fault modes, its control mode).
    void StartSimulator(const Module& m, const std::vector<std::string>& extra = {}, const std::string& noise = "0.3") {
        simulator = std::make_unique<ChildProcess>();
        std::vector<std::string> argv = {KM7240_SIM_PROGRAM, "--ports-dir", (folder / "ports").string(), "--run-regulators",
                                         "--fast-thermal", "--noise", noise, "--seebeck", std::to_string(m.seebeck), "--resistance",
                                         std::to_string(m.resistance), "--resistance-tempco", std::to_string(m.tempco),
                                         "--conductance", std::to_string(m.conductance), "--command-log",
                                         (folder / "commands.log").string(), "--control", ControlPath()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(simulator->Start(argv));
        ASSERT_TRUE(simulator->WaitForText(false, "registered as", 10s)) << simulator->Err();
    }

    // A control line to the running simulator ("unplug", "echo off", ...); true on its "ok".
    bool Control(const std::string& line) {
        const std::size_t before = simulator->Out().size();
        if (!simulator->WriteLine(line)) return false;
        return simulator->WaitForText(false, "ok", 10s, before);
    }

    std::string ControlPath() const { return (folder / "control").string(); }

    // One control line over the simulator's control socket; its one-line reply.
    std::string ControlReply(const std::string& line) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, ControlPath().c_str(), sizeof address.sun_path - 1);
        std::string reply;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string text = line + "\n";
            if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
                char c;
                while (::read(fd, &c, 1) == 1 && c != '\n') reply += c;
            }
        }
        if (fd >= 0) ::close(fd);
        return reply;
    }

    // Until the board has received `command` as its latest one.
    bool WaitForLatestCommand(const std::string& command, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string reply = ControlReply("commands");
            if (reply.size() >= command.size() && reply.compare(reply.size() - command.size(), command.size(), command) == 0)
                return true;
            std::this_thread::sleep_for(20ms);  // polling the board's state, not timing the test
        }
        return false;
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
        // A state folder of the test's own: markers of runs ended on purpose stay in it.
        EXPECT_TRUE(cli->Start(argv, {"KELVARA_PORTS_DIR=" + (folder / "ports").string(),
                                      "XDG_STATE_HOME=" + (folder / "state").string(),
                                      "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                      "XDG_DATA_HOME=" + (folder / "data").string()}));
        return cli;
    }

    std::filesystem::path folder;
    std::unique_ptr<ChildProcess> simulator;
};

// One CSV file: header names to the fields of each row.
inline std::vector<std::map<std::string, std::string>> ReadCsv(const std::filesystem::path& path) {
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

inline double Number(const std::map<std::string, std::string>& row, const std::string& name) {
    const auto it = row.find(name);
    if (it == row.end() || it->second.empty()) return std::nan("");
    return std::stod(it->second);
}

}  // namespace kelvara::test
