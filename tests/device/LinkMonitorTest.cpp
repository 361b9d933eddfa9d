// The base device's link monitor against a fake driver, on a short cycle (the product's is
// 500 ms): connecting by each kind of address, the link check, unplug and replug, what the
// settings forbid, and a driver call that never returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <memory>

#include "Advanced/Device/CustomDevice_Varn.h"
#include "Advanced/Device/Tessel_device.h"
#include "support/DiagCapture.h"
#include "support/Eventually.h"
#include "support/FakeUsbSerialDriver.h"

using namespace std::chrono_literals;
using kelvara::test::DiagCapture;
using kelvara::test::Eventually;
using kelvara::test::FakeUsbSerialDriver;

namespace {

// Long enough for any scheduling delay; the short cycle makes the usual wait a few milliseconds.
constexpr auto kLimit = 5000ms;
constexpr int kLimitMs = 5000;
constexpr int kTestCycleMs = 10;

int IdleRead(TCustomDevice_Varn* device) {
    while (!device->ReadStop().WaitFor(20)) {
    }
    return 0;
}

int IdleWrite(TCustomDevice_Varn* device) {
    while (!device->WriteStop().WaitFor(20)) {
    }
    return 0;
}

// A minimal derived device: its own Name, a descriptor check that can refuse, routines that idle,
// handlers that count.
class TestLinkDevice : public TCustomDevice_Varn {
public:
    TestLinkDevice(std::shared_ptr<kelvara::UsbSerialDriver> driver, const std::string& name,
                   TConnectionType kind, bool acceptDescriptors = true, std::uint32_t baudRate = 115200)
        : TCustomDevice_Varn(std::move(driver)), accept_(acceptDescriptors) {
        SetName(name);
        SetReadRoutine(&IdleRead);
        SetWriteRoutine(&IdleWrite);
        OnBeforeConnect = [this](TCustomDevice_Varn*) { ++beforeConnect; };
        OnAfterConnect = [this](TCustomDevice_Varn*) { ++afterConnect; };
        OnBeforeDisconnect = [this](TCustomDevice_Varn*) { ++beforeDisconnect; };
        OnAfterDisconnect = [this](TCustomDevice_Varn*) { ++afterDisconnect; };
        SetConnectionType(kind);
        SetFTDI_SerialNumber("FT000001");
        SetFTDI_LocId(0x114);
        if (acceptDescriptors) SetFTDI_Descriptor("KM7240 A");
        SetBaudRate(baudRate);
        SetMonitorCycleMs(kTestCycleMs);
        OpenStartGate();
    }
    ~TestLinkDevice() override { StopThreads(); }

    std::int32_t SetDeviceInfo(const std::string& value) override {
        SetDeviceInfoText(value);
        return 1;
    }
    bool CheckDescriptor(const std::string&) override { return accept_; }

    std::atomic<int> beforeConnect{0}, afterConnect{0}, beforeDisconnect{0}, afterDisconnect{0};

private:
    bool accept_;
};

// A driver whose next call of one kind, once armed, does not return until the test lets it go.
class HangingDriver : public FakeUsbSerialDriver {
public:
    enum class Call { WaitForData, GetStatus };
    void HangNext(Call call) {
        std::lock_guard lock(hangMutex_);
        armed_ = true;
        call_ = call;
    }
    bool WaitUntilHanging(int timeoutMs) {
        std::unique_lock lock(hangMutex_);
        return hangCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return hanging_; });
    }
    void Release() {
        {
            std::lock_guard lock(hangMutex_);
            released_ = true;
        }
        hangCv_.notify_all();
    }
    kelvara::FtStatus WaitForData(kelvara::FtHandle h, std::uint32_t timeoutMs) override {
        MaybeHang(Call::WaitForData);
        return FakeUsbSerialDriver::WaitForData(h, timeoutMs);
    }
    kelvara::FtStatus GetStatus(kelvara::FtHandle h, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* events) override {
        MaybeHang(Call::GetStatus);
        return FakeUsbSerialDriver::GetStatus(h, rx, tx, events);
    }

private:
    void MaybeHang(Call call) {
        std::unique_lock lock(hangMutex_);
        if (!armed_ || call != call_) return;
        armed_ = false;
        hanging_ = true;
        hangCv_.notify_all();
        hangCv_.wait(lock, [&] { return released_; });
    }
    std::mutex hangMutex_;
    std::condition_variable hangCv_;
    bool armed_ = false, hanging_ = false, released_ = false;
    Call call_ = Call::WaitForData;
};

}  // namespace

// A thread stuck in a driver call must not hang its owner: destroying the device gives up on it
// after its bound, logs it and goes on. When the call finally returns, the thread ends without
// touching the device (ThreadSanitizer and AddressSanitizer runs would see it if it did).
TEST(LinkMonitor, AThreadStuckInADriverCallIsLeftBehindAndTheOwnerGoesOn) {
    struct Case {
        const char* name;
        HangingDriver::Call call;
        bool tesselDevice;  // with its Read routine, which waits for data; else idle routines
    };
    for (const Case c : {Case{"Read routine", HangingDriver::Call::WaitForData, true},
                         Case{"link monitor", HangingDriver::Call::GetStatus, false}}) {
        SCOPED_TRACE(c.name);
        DiagCapture diag;
        auto driver = std::make_shared<HangingDriver>();
        {
            std::unique_ptr<TCustomDevice_Varn> device;
            if (c.tesselDevice) {
                auto tessel = std::make_unique<TTesselDevice>(driver);
                tessel->SetMonitorCycleMs(kTestCycleMs);
                tessel->SetConnectionType(ctDirectFTDI_ByDescriptor);
                device = std::move(tessel);
            } else {
                device = std::make_unique<TestLinkDevice>(driver, "", ctDirectFTDI_ByDescriptor);
            }
            ASSERT_TRUE(Eventually([&] { return diag.CountKind(27) == 2; }, kLimit));
            driver->HangNext(c.call);
            ASSERT_TRUE(driver->WaitUntilHanging(kLimitMs));
        }
        EXPECT_EQ(diag.Count(std::string(c.name) + " did not stop in time; left to finish by itself"), 1);
        // Only the stuck thread still holds the driver (through the guard it calls), and lets go
        // of it when it ends, once its call has returned.
        EXPECT_EQ(driver.use_count(), 2);
        driver->Release();
        EXPECT_TRUE(Eventually([&] { return driver.use_count() == 1; }, kLimit));
    }
}

TEST(LinkMonitor, ConnectsByDescriptorAndStartsTheRoutinesOnce) {
    DiagCapture diag;
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    TTesselDevice device(driver);
    device.SetMonitorCycleMs(kTestCycleMs);
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);

    ASSERT_TRUE(device.AfterConnect.WaitFor(kLimitMs));
    EXPECT_TRUE(device.BeforeConnect.IsSet());
    EXPECT_TRUE(device.Connected());
    EXPECT_EQ(driver->LastOpenAddress(), "KM7240 A");
    EXPECT_EQ(driver->LastOpenMode(), kelvara::kOpenByDescription);
    EXPECT_EQ(device.BaudRate(), 115200u);
    EXPECT_EQ(device.FTDI_Descriptor(), "KM7240 A");     // kept
    EXPECT_EQ(device.FTDI_SerialNumber(), "FT000001");   // taken from the device
    EXPECT_EQ(device.FT_Handle(), "00001001");
    EXPECT_EQ(device.Handle(), "FFFFFFFF");
    ASSERT_TRUE(Eventually([&] { return diag.CountKind(27) == 2; }, kLimit));
    EXPECT_EQ(diag.Count("KM7240 A (S/N:FT000001) ***************** старт потока ЧТЕНИЯ"), 1);
    EXPECT_EQ(diag.Count("KM7240 A (S/N:FT000001) ***************** старт потока ЗАПИСИ"), 1);
    EXPECT_TRUE(device.LinkAlive.WaitFor(kLimitMs));
}

TEST(LinkMonitor, UnplugIsSeenWithinOneCycleAndReplugReconnectsWithoutNewThreads) {
    DiagCapture diag;
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    TTesselDevice device(driver);
    device.SetMonitorCycleMs(kTestCycleMs);
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    ASSERT_TRUE(device.AfterConnect.WaitFor(kLimitMs));
    ASSERT_TRUE(Eventually([&] { return diag.CountKind(27) == 2; }, kLimit));
    device.AfterConnect.Reset();
    device.LinkLost.Reset();

    driver->Unplug();
    EXPECT_TRUE(device.LinkLost.WaitFor(kLimitMs));
    // The flag is cleared and the device closed right after the signal, in the same cycle.
    EXPECT_TRUE(Eventually([&] { return !device.Connected(); }, kLimit));
    // The lost device is closed, not left open until a replug.
    EXPECT_TRUE(Eventually([&] { return driver->HandlesHeld() == 0; }, kLimit));
    EXPECT_FALSE(device.AfterDisconnect.IsSet()) << "only a link by location reports a disconnection";

    driver->Plug();
    EXPECT_TRUE(device.AfterConnect.WaitFor(kLimitMs));
    EXPECT_TRUE(device.Connected());
    EXPECT_EQ(driver->OpenCount(), 2);
    EXPECT_EQ(driver->HandlesHeld(), 1);
    EXPECT_EQ(diag.CountKind(27), 2);
    // The routines carried on with the new handle.
    EXPECT_EQ(device.FT_Handle(), "00001002");
}

TEST(LinkMonitor, LostLinkByLocationAlsoReportsTheDisconnection) {
    DiagCapture diag;
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    driver->SetIdentity({.description = "KM7240 B", .serial = "FT000002", .location = 0x21});
    TestLinkDevice device(driver, "", ctDirectFTDI_ByLocation);
    device.SetFTDI_LocId(0x21);
    ASSERT_TRUE(Eventually([&] { return device.afterConnect.load() == 1; }, kLimit));
    EXPECT_EQ(driver->LastOpenMode(), kelvara::kOpenByLocation);
    EXPECT_EQ(driver->LastOpenLocation(), 0x21u);
    // A connection by location takes the device's description and serial number.
    EXPECT_EQ(device.FTDI_Descriptor(), "KM7240 B");
    EXPECT_EQ(device.FTDI_SerialNumber(), "FT000002");
    EXPECT_EQ(device.FTDI_LocId(), 0x21u);

    driver->Unplug();
    ASSERT_TRUE(device.LinkLost.WaitFor(kLimitMs));
    EXPECT_TRUE(Eventually([&] { return device.afterDisconnect.load() >= 1; }, kLimit));
    EXPECT_EQ(device.beforeDisconnect.load(), 0);
}

TEST(LinkMonitor, SettingsThatForbidAConnection) {
    DiagCapture diag;
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    {
        // Native and virtual-COM links are never opened by the monitor; no signal either.
        TestLinkDevice native(driver, "", ctSerialNative);
        TestLinkDevice vcp(driver, "", ctVirtualComPortFTDI);
        // Baud rate 0: no attempt, but the status check on the null handle fails every cycle.
        TestLinkDevice noRate(driver, "", ctDirectFTDI_ByDescriptor, true, 0);
        // Several cycles of every device's monitor have passed once this one has run several.
        for (int cycle = 0; cycle < 5; ++cycle) {
            ASSERT_TRUE(noRate.LinkLost.WaitFor(kLimitMs));
            noRate.LinkLost.Reset();
        }
        ASSERT_TRUE(noRate.LinkLost.WaitFor(kLimitMs));
        EXPECT_FALSE(native.Connected());
        EXPECT_FALSE(native.LinkLost.IsSet() || native.LinkAlive.IsSet());
        EXPECT_FALSE(vcp.LinkLost.IsSet() || vcp.LinkAlive.IsSet());
        EXPECT_FALSE(noRate.Connected());
        EXPECT_TRUE(noRate.LinkLost.IsSet());
        EXPECT_EQ(driver->OpenAttempts(), 0);
    }
}

TEST(LinkMonitor, ModelKM5061KeepsTheRateTheOpenConfigured) {
    DiagCapture diag;
    for (const std::string name : {"KM5061", "KM9999"}) {
        auto driver = std::make_shared<FakeUsbSerialDriver>();
        driver->SetBaudRateFails(true);  // every call after the open's own fails
        TestLinkDevice device(driver, name, ctDirectFTDI_ByDescriptor);
        ASSERT_TRUE(Eventually([&] { return device.afterConnect.load() == 1; }, kLimit)) << name;
        const bool skipped = name == "KM5061";
        EXPECT_EQ(driver->BaudRateCalls(), skipped ? 1 : 2) << name;
        EXPECT_EQ(diag.Count("KM7240 A (S/N:FT000001) не удалось установить скорость!"), skipped ? 0 : 1) << name;
        EXPECT_TRUE(device.Connected()) << "a refused rate leaves the link up";
        diag.Clear();
    }
}

TEST(LinkMonitor, ConnectAndDisconnectCallHandlersOnlyWhenTheyChangeSomething) {
    DiagCapture diag;
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    TestLinkDevice device(driver, "", ctDirectFTDI_ByDescriptor);
    ASSERT_TRUE(Eventually([&] { return device.afterConnect.load() == 1; }, kLimit));

    EXPECT_TRUE(device.Connect(115200));
    EXPECT_EQ(device.beforeConnect.load(), 1);

    device.SetBaudRate(0);  // keeps the monitor from reconnecting
    EXPECT_TRUE(device.Disconnect());
    EXPECT_FALSE(device.Connected());
    EXPECT_EQ(device.beforeDisconnect.load(), 1);
    EXPECT_EQ(device.afterDisconnect.load(), 1);
    EXPECT_EQ(device.FT_Handle(), "FFFFFFFF");
    EXPECT_EQ(driver->HandlesHeld(), 0);

    EXPECT_TRUE(device.Disconnect());
    EXPECT_EQ(device.beforeDisconnect.load(), 1);
}

TEST(LinkMonitor, CheckedDescriptorWriterRefusesWithItsText) {
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    TestLinkDevice device(driver, "", ctSerialNative, /*acceptDescriptors=*/false);
    try {
        device.SetFTDI_Descriptor("Other");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown device type!!!\nAdvanced\\Device\\CustomDevice_Varn line 71");
    }
    EXPECT_EQ(device.FTDI_Descriptor(), "");
}

TEST(LinkMonitor, DestroyingADeviceOnADeadLinkDoesNotHang) {
    DiagCapture diag;
    auto driver = std::make_shared<FakeUsbSerialDriver>();
    const auto start = std::chrono::steady_clock::now();
    {
        TTesselDevice device(driver);
        device.SetMonitorCycleMs(kTestCycleMs);
        device.SetConnectionType(ctDirectFTDI_ByDescriptor);
        ASSERT_TRUE(device.AfterConnect.WaitFor(kLimitMs));
        driver->Unplug();
        ASSERT_TRUE(device.LinkLost.WaitFor(kLimitMs));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit);
    EXPECT_EQ(diag.CountKind(45), 1);
    EXPECT_EQ(driver->HandlesHeld(), 0);
}
