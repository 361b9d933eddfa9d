// The simulator as an attached device: its registration, the pty slave it leaves to the console,
// unplugging (the console sees a hang-up) and plugging in again.
#include <gtest/gtest.h>
#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "SimulatorFixture.h"
#include "platform/VirtualPorts.h"

namespace km7240sim {
namespace {

constexpr int kLong = 5000;

// Does this process hold `path` open?
bool ProcessHolds(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) return true;
    }
    return false;
}

TEST_F(SimulatorTest, RegistersAsVirtualPortAndLeavesTheSlaveToTheConsole) {
    SimulatorOptions options = Options();
    options.serial = "SIM04242";
    options.location = 0x214;
    simulator_ = std::make_unique<Simulator>(options);
    std::string error;
    ASSERT_TRUE(simulator_->Start(&error)) << error;

    const std::vector<kelvara::VirtualPortEntry> ports = kelvara::ListVirtualPorts(options.portsDirectory);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].description, "KM7240 A");
    EXPECT_EQ(ports[0].serial, "SIM04242");
    EXPECT_EQ(ports[0].location, 0x214u);
    EXPECT_EQ(ports[0].path, simulator_->SlavePath());
    EXPECT_EQ(ports[0].file, simulator_->PortFile());

    // Nobody but the console may hold the slave, or the console would never see a hang-up.
    EXPECT_FALSE(ProcessHolds(simulator_->SlavePath()));
    Connect();
    EXPECT_EQ(client_->Command("16", kLong), "<16 0");
    EXPECT_TRUE(ProcessHolds(simulator_->SlavePath()));  // the check does see an open slave

    simulator_->Stop();
    EXPECT_TRUE(kelvara::ListVirtualPorts(options.portsDirectory).empty());
    EXPECT_TRUE(client_->WaitForHangup(kLong));
}

TEST_F(SimulatorTest, UnplugHangsUpAndReplugComesBackOnANewPort) {
    Start();
    ASSERT_EQ(client_->Handshake("02 10 87ff", kLong), "");
    ASSERT_TRUE(client_->ReadUntil(" };", kLong));
    const std::string firstFile = simulator_->PortFile();

    ASSERT_TRUE(simulator_->Unplug());
    EXPECT_FALSE(simulator_->Plugged());
    EXPECT_TRUE(client_->WaitForHangup(kLong));
    EXPECT_FALSE(std::filesystem::exists(firstFile));
    EXPECT_TRUE(kelvara::ListVirtualPorts(Options().portsDirectory).empty());

    std::string error;
    ASSERT_TRUE(simulator_->Replug(&error)) << error;
    const auto ports = kelvara::ListVirtualPorts(Options().portsDirectory);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].path, simulator_->SlavePath());
    Connect();
    // The board kept running on its own supply: its settings survived, telemetry flows again.
    EXPECT_EQ(client_->Command("16", kLong), "<16 0");
    EXPECT_TRUE(client_->ReadUntil(" };", kLong));
}

TEST_F(SimulatorTest, ConsoleClosingThePortStopsTelemetryUntilItReturns) {
    Start();
    ASSERT_EQ(client_->Handshake("02 1 87ff", kLong), "");
    ASSERT_TRUE(client_->ReadUntil(" };", kLong));
    client_->Close();
    // While nobody listens, lines are dropped rather than piled up in the pty for the next
    // opener: the first bytes a new client sees start a fresh line or answer, not a backlog.
    const std::uint64_t before = simulator_->TelemetryLinesSent();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(simulator_->TelemetryLinesSent(), before + 2);
    Connect();
    EXPECT_TRUE(client_->ReadUntil(" };", kLong));
}

#ifdef KM7240_SIM_PROGRAM
// The program registers, answers, and on SIGTERM unregisters and ends.
TEST_F(SimulatorTest, ProgramUnregistersOnSignal) {
    const std::string ports = directory_ + "/ports";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(KM7240_SIM_PROGRAM, KM7240_SIM_PROGRAM, "--ports-dir", ports.c_str(), "--quiet",
                "--serial", "SIM07777", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::vector<kelvara::VirtualPortEntry> entries;
    for (int i = 0; i < 500 && entries.empty(); ++i) {
        entries = kelvara::ListVirtualPorts(ports);
        if (entries.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].serial, "SIM07777");
    {
        PtyClient client(entries[0].path);
        EXPECT_EQ(client.Command("08 1", kLong), "<08 1-5.0 80.0 30;");
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        EXPECT_TRUE(client.WaitForHangup(kLong));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(kelvara::ListVirtualPorts(ports).empty());
}
#endif

}  // namespace
}  // namespace km7240sim
