// The console's device stack (TTesselDevice over the system driver's virtual-port backend)
// against the simulated board on a real pseudo-terminal: nothing faked between them.
// Waits are for conditions with generous limits; the machine may be busy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "Simulator.h"
#include "link/SystemDriver.h"
#include "platform/DiagLog.h"

namespace {

using namespace std::chrono_literals;
using km7240sim::BoardState;
using km7240sim::kCold;
using km7240sim::kHot;

constexpr int kConnectMs = 15000;  // link monitor cycles are 500 ms; a loaded machine is slower
constexpr int kAnswerMs = 10000;

const std::vector<std::string> kStartUp = {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff"};

// Waits until `done` holds, waking whenever `signal` is set (it is reset after each look).
bool WaitUntil(kelvara::Signal& signal, const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (signal.WaitFor(static_cast<int>(std::min<long long>(left.count(), 200))))
            signal.Reset();
    }
    return true;
}

class ConsoleAndSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/km7240-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::filesystem::create_directories(directory_ + "/sys");
        kelvara::DiagLog::SetDirectory(directory_ + "/diag");

        km7240sim::SimulatorOptions options;
        options.portsDirectory = directory_ + "/ports";
        options.noise = 0;
        // The blocks keep the temperatures a test gives them (no drift to room temperature), so a
        // reading the console applied matches the board's value looked up a moment later.
        options.bench.driftTimeConstant = 1e9;
        simulator_ = std::make_unique<km7240sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator_->Start(&error)) << error;

        kelvara::SystemDriverOptions driver;
        driver.sysfsRoot = directory_ + "/sys";  // no real USB device may answer instead
        driver.portsDirectory = options.portsDirectory;
        driver.directUsb = false;
        device_ = std::make_unique<TTesselDevice>(kelvara::MakeSystemDriver(driver));
        device_->KeepLines(10000);   // shown when a test fails
        device_->SetConnectionType(ctDirectFTDI_ByDescriptor);
    }

    void TearDown() override {
        device_.reset();
        simulator_.reset();
        kelvara::DiagLog::SetDirectory({});
        std::error_code ec;
        std::filesystem::remove_all(directory_, ec);
    }

    void WaitForConnection() {
        ASSERT_TRUE(device_->AfterConnect.WaitFor(kConnectMs)) << "the console never connected";
        device_->AfterConnect.Reset();
    }

    // SendCommand returns once every character was echoed, before its closing CR is written:
    // the board runs the command a moment later. Tests that look at what it ran wait for that.
    void SendAndWait(const std::string& command) {
        const std::size_t before = simulator_->Commands().Size();
        EXPECT_TRUE(device_->SendCommand(command.c_str())) << command;
        EXPECT_TRUE(simulator_->Commands().WaitFor(command, kAnswerMs, before))
            << command << "; the board got: " << Received();
    }

    void ConnectAndStart() {
        WaitForConnection();
        for (const std::string& command : kStartUp) SendAndWait(command);
    }

    std::string Received() const {
        std::string text;
        for (const std::string& c : simulator_->Commands().Texts()) text += "[" + c + "]";
        return text;
    }

    std::string Lines() {
        std::string text;
        for (const std::string& l : device_->TakeLines()) text += "\n  [" + l + "]";
        return text;
    }

    bool WaitForTelemetry(const std::function<bool()>& done) {
        return WaitUntil(device_->ValuesUpdated, done, kAnswerMs);
    }

    std::string directory_;
    std::unique_ptr<km7240sim::Simulator> simulator_;
    std::unique_ptr<TTesselDevice> device_;
};

TEST_F(ConsoleAndSimulator, StartUpSequenceArrivesInOrderAndTelemetryIsApplied) {
    simulator_->ModifyBoard([](BoardState& b) {
        b.bench.SetTemperature(kHot, 125);
        b.bench.SetTemperature(kCold, 25);
    });
    // Back to back, as the main window sends them after a connection.
    WaitForConnection();
    for (const std::string& command : kStartUp)
        EXPECT_TRUE(device_->SendCommand(command.c_str())) << command << "; the board got: " << Received();
    EXPECT_TRUE(simulator_->Commands().WaitForCount(kStartUp.size(), kAnswerMs));
    EXPECT_EQ(simulator_->Commands().Texts(), kStartUp);

    // Telemetry lands in Values: the full mask, and the generator's open-circuit voltage gives
    // back the temperature difference the bench has.
    ASSERT_TRUE(WaitForTelemetry([&] { return device_->Values.TelemetryMask == 0x87FF; }));
    const BoardState board = simulator_->Board();
    const double difference = board.bench.Temperature(kHot) - board.bench.Temperature(kCold);
    EXPECT_NEAR(device_->Values.THot, 125.0, 0.02);
    EXPECT_NEAR(device_->Values.TCold, 25.0, 0.02);
    EXPECT_NEAR(device_->Values.DeltaTGen, difference, 0.1);
    EXPECT_EQ(device_->Values.IGen, 0.0f);
    EXPECT_NEAR(device_->Values.UInput, 24.0, 0.01);
    EXPECT_EQ(device_->Values.DeviceStatus, 1);  // PC mode, high range, load off
    EXPECT_FALSE(device_->GetRunHOT());
}

TEST_F(ConsoleAndSimulator, EveryAnswerIsApplied) {
    ASSERT_TRUE(device_->AfterConnect.WaitFor(kConnectMs)) << "the console never connected";
    TTesselDevice& d = *device_;
    const struct {
        const char* command;
        kelvara::Signal& signal;
        std::function<bool()> applied;
    } cases[] = {
        {"16", d.PCModeSignal, [&] { return d.PCMode() == 1; }},
        {"16 1", d.PCModeSignal, [&] { return d.PCMode() == 0; }},
        {"08 0", d.LineQueued, [&] { return d.GetTMin(0) == 20.0f && d.GetTMax(0) == 250.0f && d.GetTTime(0) == 60; }},
        {"08 1", d.LineQueued, [&] { return d.GetTMin(1) == 5.0f && d.GetTMax(1) == 80.0f && d.GetTTime(1) == 30; }},
        {"19 0", d.CurrentLevelSignal, [&] { return d.CurrentLevel() == 1; }},
        {"19", d.CurrentLevelSignal, [&] { return d.CurrentLevel() == 1; }},
        {"19 1", d.CurrentLevelSignal, [&] { return d.CurrentLevel() == 0; }},
        {"41", d.LineQueued, [&] { return d.Values.RGen == 0.324637711f && d.Values.RLoad == 0.311627895f; }},
        {"40", d.LineQueued, [&] { return d.Values.HotSensorFactor == 12.5f && d.Values.ColdSensorFactor == 11.8f; }},
        {"06 0 2 00 A0", d.LoadReported, [&] { return d.Values.LoadLevel == 0xA0; }},
        {"06 0 2 20 00", d.LoadReported, [&] { return d.Values.LoadLevel == 0; }},
        {"what", d.LineQueued, [&] { return d.ErrorSeen.IsSet(); }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(d.SendCommand(c.command)) << c.command;
        EXPECT_TRUE(WaitUntil(c.signal, c.applied, kAnswerMs)) << c.command << Lines();
    }
}

TEST_F(ConsoleAndSimulator, OperatorCommandsReachTheBenchAndComeBackInTelemetry) {
    simulator_->ModifyBoard([](BoardState& b) {
        b.bench.SetTemperature(kHot, 150);
        b.bench.SetTemperature(kCold, 20);
    });
    ConnectAndStart();

    SendAndWait("30 0 , 140");
    SendAndWait("30 0 1");
    SendAndWait("06 0 2 00 55");
    EXPECT_TRUE(WaitUntil(device_->LoadReported, [&] { return device_->Values.LoadLevel == 0x55; }, kAnswerMs));
    ASSERT_TRUE(WaitForTelemetry([&] {
        return device_->GetRunHOT() && device_->Values.TSetPointHot == 140.0f &&
               device_->Values.IGen > 0.1f;
    }));
    // Load current through the generator: UGen = Voc - Rint x I, as the bench has it.
    const float uGen = device_->Values.UGen, iGen = device_->Values.IGen;
    EXPECT_GT(device_->Values.PowerGen, 0.1f);
    EXPECT_LT(uGen, 127 * 0.0004 * 130);
    EXPECT_GT(uGen, 0.5f);
    EXPECT_GT(iGen, 0.1f);

    // A setpoint beyond the reported limit is refused with an error answer.
    device_->ErrorSeen.Reset();
    EXPECT_TRUE(device_->SendCommand("30 0 , 999"));
    EXPECT_TRUE(device_->ErrorSeen.WaitFor(kAnswerMs));
    EXPECT_TRUE(WaitForTelemetry([&] { return device_->Values.TSetPointHot == 140.0f; }));
    ASSERT_TRUE(simulator_->Commands().WaitFor("30 0 , 999", kAnswerMs));
    EXPECT_EQ(simulator_->Board().bench.SetPoint(kHot), 140.0);
}

TEST_F(ConsoleAndSimulator, UnplugAndReplugReconnect) {
    ConnectAndStart();
    ASSERT_TRUE(WaitForTelemetry([&] { return device_->Values.TelemetryMask == 0x87FF; }));

    device_->LinkLost.Reset();
    ASSERT_TRUE(simulator_->Unplug());
    EXPECT_TRUE(WaitUntil(device_->LinkLost, [&] { return !device_->Connected(); }, kConnectMs));

    // While unplugged nothing goes out: a command times out.
    EXPECT_FALSE(device_->SendCommand("19"));

    const std::size_t before = simulator_->Commands().Size();
    std::string error;
    ASSERT_TRUE(simulator_->Replug(&error)) << error;
    ASSERT_TRUE(device_->AfterConnect.WaitFor(kConnectMs)) << "no reconnection";
    EXPECT_TRUE(device_->SendCommand("16 1"));
    EXPECT_TRUE(simulator_->Commands().WaitFor("16 1", kAnswerMs, before))
        << "the board got: " << Received() << "; the console saw:" << Lines();
    // The command whose SendCommand gave up was dropped, not sent on the new link behind the
    // caller's back.
    const std::vector<std::string> since = simulator_->Commands().Texts();
    EXPECT_EQ(std::vector<std::string>(since.begin() + static_cast<std::ptrdiff_t>(before), since.end()),
              std::vector<std::string>{"16 1"});
    EXPECT_TRUE(WaitUntil(device_->PCModeSignal, [&] { return device_->PCMode() == 0; }, kAnswerMs));
    // The board kept its telemetry settings: values flow again on the new link.
    const std::uint32_t lastTime = device_->Values.Time;
    EXPECT_TRUE(WaitForTelemetry([&] { return device_->Values.Time != lastTime; }));
}

}  // namespace
