// The whole stack as the window uses it: the device finds a board on a pseudo-terminal through
// the virtual-port registry and the system driver, runs the start-up commands, receives
// telemetry, and comes back after the board is unplugged and plugged in again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "link/SystemDriver.h"
#include "support/DiagCapture.h"
#include "support/Eventually.h"
#include "support/PtyBoard.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using kelvara::test::Eventually;
using kelvara::test::TempDir;

TEST(PtyBoard, ConnectsRunsTheStartUpCommandsReceivesTelemetryAndSurvivesAReplug) {
    kelvara::test::DiagCapture diag;
    TempDir ports;
    kelvara::test::PtyBoard board(ports.str(), 10ms);
    auto driver = kelvara::MakeSystemDriver({.sysfsRoot = ports.str() + "/no-sysfs",
                                             .devRoot = ports.str() + "/no-dev",
                                             .portsDirectory = ports.str(),
                                             .directUsb = false});
    TTesselDevice device(driver);
    device.KeepLines(100);   // these lines are read below
    device.SetMonitorCycleMs(10);  // the product's 500 ms would only make the test wait
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    ASSERT_TRUE(device.AfterConnect.WaitFor(5000)) << "no connection by description";
    EXPECT_EQ(device.FTDI_SerialNumber(), "PTY00001");
    ASSERT_TRUE(Eventually([&] { return diag.CountKind(27) == 2; }, 5000ms));

    // The window's start-up sequence, back to back as the window sends it.
    struct Step {
        const char* command;
        std::function<bool()> answered;
    };
    const Step steps[] = {
        {"16", [&] { return device.PCMode() == 1; }},
        {"08 0", [&] { return device.GetTMin(0) == 5.0f && device.GetTMax(0) == 300.0f && device.GetTTime(0) == 60; }},
        {"08 1", [&] { return device.GetTMin(1) == 2.5f && device.GetTMax(1) == 80.0f; }},
        {"19", [&] { return device.CurrentLevelSignal.IsSet() && device.CurrentLevel() == 1; }},
        {"41", [&] { return device.Values.RGen.load() == 0.25f && device.Values.RLoad.load() == 0.5f; }},
        {"40", [&] { return device.Values.HotSensorFactor.load() == 1.5f; }},
        {"02 10 87ff", [&] { return device.ValuesUpdated.IsSet() && device.Values.THot.load() >= 100.0f; }},
    };
    for (const Step& step : steps) EXPECT_TRUE(device.SendCommand(step.command)) << step.command;
    for (const Step& step : steps) EXPECT_TRUE(Eventually(step.answered)) << step.command;
    EXPECT_EQ(board.Protocol().Commands().size(), 7u);
    EXPECT_FLOAT_EQ(device.Values.UInput.load(), 12.0f);
    EXPECT_TRUE(Eventually([&] { return board.TelemetryLinesSent() >= 5; }));
    bool sawTelemetry = false;
    for (const std::string& line : device.TakeLines()) sawTelemetry |= line.rfind("\n{ ", 0) == 0;
    EXPECT_TRUE(sawTelemetry);

    // Unplug: the hang-up is seen within one cycle of the link monitor.
    device.LinkLost.Reset();
    device.AfterConnect.Reset();
    board.Unplug();
    EXPECT_TRUE(device.LinkLost.WaitFor(5000));
    EXPECT_TRUE(Eventually([&] { return !device.Connected(); }, 5000ms));

    // Replug: the next cycle connects, the routines carry on, no thread is started again.
    ASSERT_TRUE(board.Plug());
    ASSERT_TRUE(device.AfterConnect.WaitFor(5000));
    device.PCModeSignal.Reset();
    EXPECT_TRUE(device.SendCommand("16 1"));
    EXPECT_TRUE(device.PCModeSignal.WaitFor(1000));
    EXPECT_EQ(device.PCMode(), 0);
    EXPECT_EQ(diag.CountKind(27), 2);
}
