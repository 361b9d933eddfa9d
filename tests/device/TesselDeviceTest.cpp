// The KM7240 device as the window meets it: its settings after construction, the line queue,
// and the change notifier that lets the window wake on news instead of polling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "support/DiagCapture.h"
#include "support/Eventually.h"
#include "support/FakeUsbSerialDriver.h"
#include "support/ScriptedBoard.h"

TEST(TesselDevice, StartsWithTheBoardsLinkSettings) {
    auto driver = std::make_shared<kelvara::test::FakeUsbSerialDriver>();
    TTesselDevice device(driver);
    EXPECT_EQ(device.Name(), "KM7240");
    EXPECT_EQ(device.TCustomDevice_Varn::Name(), "");
    EXPECT_EQ(device.FTDI_Descriptor(), "KM7240 A");
    EXPECT_EQ(device.BaudRate(), 115200u);
    EXPECT_EQ(device.ConnectionType(), ctSerialNative);
    EXPECT_EQ(device.StartTelemetryLine(), "\r\n{");
    EXPECT_EQ(device.EndTelemetryLine(), "};");
    EXPECT_EQ(device.SeparatorTelemetryLine(), "\t");
    EXPECT_EQ(device.Handle(), "FFFFFFFF");
    EXPECT_EQ(device.FT_Handle(), "00000000");
    EXPECT_EQ(device.DeviceID(), 0u);
    EXPECT_TRUE(device.CheckDescriptor("anything"));
    EXPECT_EQ(device.SetDeviceInfo("info"), 1);
    EXPECT_EQ(device.DeviceInfo(), "info");
    EXPECT_FALSE(device.Connected());
    for (kelvara::Signal* s : {&device.BeforeConnect, &device.AfterConnect, &device.BeforeDisconnect,
                               &device.AfterDisconnect, &device.LineQueued, &device.PCModeSignal})
        EXPECT_FALSE(s->IsSet());
}

TEST(TesselDevice, LinesAreTakenOldestFirstAndEachDeviceKeepsItsOwn) {
    kelvara::TesselModel model;
    kelvara::TesselModel other;
    model.KeepLines(10);
    other.KeepLines(10);
    model.QueueLine("a");
    model.QueueLine("b");
    other.QueueLine("z");
    EXPECT_TRUE(model.LineQueued.IsSet());
    EXPECT_EQ(model.TakeLines(), (std::vector<std::string>{"a", "b"}));
    model.QueueLine("c");
    EXPECT_EQ(model.TakeLines(), (std::vector<std::string>{"c"}));
    EXPECT_TRUE(model.TakeLines().empty());
    EXPECT_EQ(other.TakeLines(), (std::vector<std::string>{"z"}));
}

TEST(TesselDevice, ChangeNotifierFiresForWindowSignalsFromAnyThread) {
    kelvara::test::DiagCapture diag;
    auto driver = std::make_shared<kelvara::test::FakeUsbSerialDriver>();
    TTesselDevice device(driver);
    std::atomic<int> calls{0};
    device.SetChangeNotifier([&] { ++calls; });

    std::thread([&] { device.QueueLine("x"); }).join();
    EXPECT_EQ(calls.load(), 1);
    device.SetPCMode(1);
    device.SetCurrentLevel(1);
    device.ValuesUpdated.Set();
    device.LoadReported.Set();
    device.ErrorSeen.Set();
    EXPECT_EQ(calls.load(), 6);
    // The handshake is none of the window's business.
    device.EchoReceived.Set();
    device.PromptReceived.Set();
    device.CommandDone.Set();
    EXPECT_EQ(calls.load(), 6);

    // The link monitor's signals wake it too: a connection sets BeforeConnect, AfterConnect and
    // LinkAlive.
    device.SetMonitorCycleMs(10);
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    ASSERT_TRUE(device.LinkAlive.WaitFor(5000));
    // The listener runs just after the Set that released the wait.
    EXPECT_TRUE(kelvara::test::Eventually([&] { return calls.load() >= 9; }, std::chrono::seconds(5)))
        << calls.load() << " calls";

    device.SetChangeNotifier(nullptr);
    const int before = calls.load();
    device.QueueLine("y");
    EXPECT_EQ(calls.load(), before);
}

// A program that never shows the received lines (kelvara-cli, a remote front) runs for days at
// 100 lines a second: without a reader nothing may pile up, and a reader that falls behind holds
// only what it asked for, the newest.
TEST(TesselDevice, ReceivedLinesPileUpOnlyForAReaderAndOnlyAsFarAsItAsked) {
    kelvara::test::ScriptedBoard board;
    TTesselDevice device(board.Driver());
    device.SetMonitorCycleMs(10);
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    ASSERT_TRUE(device.LinkAlive.WaitFor(5000));

    const auto sendLines = [&](unsigned first, unsigned count) {
        const std::uint64_t before = device.Telemetry.Sequence();
        for (unsigned t = first; t < first + count; ++t) board.Send(kelvara::test::TelemetryLine(t, 20, 15));
        ASSERT_TRUE(kelvara::test::Eventually([&] { return device.Telemetry.Sequence() >= before + count; },
                                              std::chrono::seconds(10)));
    };

    sendLines(1000, 300);
    EXPECT_TRUE(device.TakeLines().empty());
    EXPECT_GE(device.LinesNotKept(), 300u);

    device.KeepLines(50);
    sendLines(2000, 120);
    const std::vector<std::string> kept = device.TakeLines();
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_NE(kept.front().find("{ 2070\t"), std::string::npos) << kept.front();
    EXPECT_NE(kept.back().find("{ 2119\t"), std::string::npos) << kept.back();
    EXPECT_TRUE(device.TakeLines().empty());
}

// The Read routine handles a pass's lines inside a batch: the window wakes once for them all.
TEST(TesselDevice, ABatchHoldsTheChangeNotifierBackToOneCallAtItsEnd) {
    kelvara::TesselModel model;
    std::atomic<int> calls{0};
    model.SetChangeNotifier([&] { ++calls; });
    {
        const kelvara::TesselModel::NotificationBatch batch(model);
        {
            const kelvara::TesselModel::NotificationBatch inner(model);
            model.QueueLine("a");
            model.ValuesUpdated.Set();
        }
        model.QueueLine("b");
        EXPECT_EQ(calls.load(), 0);
    }
    EXPECT_EQ(calls.load(), 1);
    { const kelvara::TesselModel::NotificationBatch nothingSet(model); }
    EXPECT_EQ(calls.load(), 1);
    model.LoadReported.Set();
    EXPECT_EQ(calls.load(), 2);
}
