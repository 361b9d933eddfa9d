/*
 * Tests the device that puts one libftdi context behind the serial-device interface, over a fake
 * library that records calls, injects failures, feeds received bytes and simulates unplugging.
 * Bytes reach the device through a reader that keeps calling the library and stores into a ring,
 * from which Read, WaitForData and GetStatus serve. Configuration calls either map to library
 * calls or are refused with a status before any call. An unplug error latches: waiters wake and
 * bytes already received are still handed out. After that every later call fails with an I/O error
 * until Close, which frees the context once and refuses calls afterwards. Calls from several
 * threads must never overlap on the context.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "FakeFtdi.h"
#include "link/libftdi/DirectUsbDevice.h"

namespace kelvara {
namespace {

using testing::FakeFtdiLibrary;
using Clock = std::chrono::steady_clock;

class DirectUsbDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = std::make_shared<FakeFtdiLibrary>();
        DirectUsbIdentity identity{"KM7240 A", "FT4XYZA", 0x04036010};
        device_ = std::make_unique<DirectUsbDevice>(lib_->NewContext(), identity, ringBytes_);
        // Construction makes library calls of its own; clearing them leaves each test only the
        // calls it causes.
        lib_->ClearCalls();
    }

    // The buffer is sized to count and then trimmed to the reported byte count, so the result
    // holds exactly what arrived; the raw status goes out only to callers that ask for it.
    std::string ReadAll(std::size_t count, std::uint32_t* status = nullptr) {
        std::string text(count, '\0');
        std::uint32_t got = 0;
        FtStatus s = device_->Read(text.data(), static_cast<std::uint32_t>(count), &got);
        if (status) *status = static_cast<std::uint32_t>(s);
        text.resize(got);
        return text;
    }

    // The ring capacity handed to the device, in bytes.
    std::size_t ringBytes_ = 1024;
    std::shared_ptr<FakeFtdiLibrary> lib_;
    std::unique_ptr<DirectUsbDevice> device_;
};

TEST_F(DirectUsbDeviceTest, EachOperationMakesTheMatchingLibraryCalls) {
    struct Case {
        const char* what;
        std::function<FtStatus(SerialDevice&)> op;
        const char* calls;
        FtStatus status;
    };
    // Invalid arguments are refused before any library call, as the empty call text shows: baud 0,
    // 9 data bits, parity 5, flag 0x800, latency 0 and a purge of nothing. SetChars passes a
    // nonzero enable as 1, so 7 becomes SetEventChar(0xd,1). SetTimeouts sends only the write
    // time-out to the library, and a write time-out of 0 becomes 5000. Event notification is
    // accepted only when switched off, with no call.
    const Case cases[] = {
        {"reset", [](SerialDevice& d) { return d.ResetDevice(); }, "ResetDevice", kFtOk},
        {"baud", [](SerialDevice& d) { return d.SetBaudRate(115200); }, "SetBaudRate(115200)", kFtOk},
        {"baud 0", [](SerialDevice& d) { return d.SetBaudRate(0); }, "", kFtInvalidBaudRate},
        {"8N1", [](SerialDevice& d) { return d.SetDataCharacteristics(8, kStopBits1, 0); }, "SetLineProperty(8,0,0)", kFtOk},
        {"7E2", [](SerialDevice& d) { return d.SetDataCharacteristics(7, kStopBits2, 2); }, "SetLineProperty(7,2,2)", kFtOk},
        {"9 bits", [](SerialDevice& d) { return d.SetDataCharacteristics(9, 0, 0); }, "", kFtInvalidParameter},
        {"parity 5", [](SerialDevice& d) { return d.SetDataCharacteristics(8, 0, 5); }, "", kFtInvalidParameter},
        {"no flow", [](SerialDevice& d) { return d.SetFlowControl(kFlowNone, 0, 0); }, "SetFlowControl(0x0)", kFtOk},
        {"rts/cts", [](SerialDevice& d) { return d.SetFlowControl(kFlowRtsCts, 0, 0); }, "SetFlowControl(0x100)", kFtOk},
        {"dtr/dsr", [](SerialDevice& d) { return d.SetFlowControl(kFlowDtrDsr, 0, 0); }, "SetFlowControl(0x200)", kFtOk},
        {"xon/xoff", [](SerialDevice& d) { return d.SetFlowControl(kFlowXonXoff, 0x11, 0x13); },
         "SetFlowControlXonXoff(0x11,0x13)", kFtOk},
        {"flow 0x800", [](SerialDevice& d) { return d.SetFlowControl(0x800, 0, 0); }, "", kFtInvalidParameter},
        {"chars", [](SerialDevice& d) { return d.SetChars(0x0D, 7, 0x3F, 0); }, "SetEventChar(0xd,1) SetErrorChar(0x3f,0)", kFtOk},
        {"events off", [](SerialDevice& d) { return d.SetEventNotification(0); }, "", kFtOk},
        {"events on", [](SerialDevice& d) { return d.SetEventNotification(1); }, "", kFtNotSupported},
        {"dtr on", [](SerialDevice& d) { return d.SetDtr(); }, "SetDtr(1)", kFtOk},
        {"dtr off", [](SerialDevice& d) { return d.ClrDtr(); }, "SetDtr(0)", kFtOk},
        {"rts on", [](SerialDevice& d) { return d.SetRts(); }, "SetRts(1)", kFtOk},
        {"rts off", [](SerialDevice& d) { return d.ClrRts(); }, "SetRts(0)", kFtOk},
        {"timeouts", [](SerialDevice& d) { return d.SetTimeouts(300, 700); }, "SetWriteTimeout(700)", kFtOk},
        {"timeouts 0", [](SerialDevice& d) { return d.SetTimeouts(0, 0); }, "SetWriteTimeout(5000)", kFtOk},
        {"latency", [](SerialDevice& d) { return d.SetLatencyTimer(10); }, "SetLatencyTimer(10)", kFtOk},
        {"latency 0", [](SerialDevice& d) { return d.SetLatencyTimer(0); }, "", kFtInvalidParameter},
        {"purge rx", [](SerialDevice& d) { return d.Purge(kPurgeRx); }, "Flush(rx)", kFtOk},
        {"purge tx", [](SerialDevice& d) { return d.Purge(kPurgeTx); }, "Flush(tx)", kFtOk},
        {"purge both", [](SerialDevice& d) { return d.Purge(kPurgeRx | kPurgeTx); }, "Flush(both)", kFtOk},
        {"purge none", [](SerialDevice& d) { return d.Purge(0); }, "", kFtInvalidParameter},
        {"write", [](SerialDevice& d) { std::uint32_t n = 0; return d.Write("\r", 1, &n); }, "WriteData(1)", kFtOk},
    };
    for (const auto& c : cases) {
        // Clearing per case keeps the call text to this case's calls alone.
        lib_->ClearCalls();
        EXPECT_EQ(c.op(*device_), c.status) << c.what;
        EXPECT_EQ(lib_->CallsText(), c.calls) << c.what;
    }
}

TEST_F(DirectUsbDeviceTest, LibraryFailuresBecomeErrorStatuses) {
    struct Case { const char* call; int result; std::function<FtStatus(SerialDevice&)> op; FtStatus status; };
    // SetBaudRate -1 means the rate was refused and maps to InvalidBaudRate. Every other negative
    // result, on any call, maps to IoError.
    const Case cases[] = {
        {"SetBaudRate", -1, [](SerialDevice& d) { return d.SetBaudRate(123); }, kFtInvalidBaudRate},
        {"SetBaudRate", -2, [](SerialDevice& d) { return d.SetBaudRate(9600); }, kFtIoError},
        {"ResetDevice", -1, [](SerialDevice& d) { return d.ResetDevice(); }, kFtIoError},
        {"SetEventChar", -1, [](SerialDevice& d) { return d.SetChars(0, 0, 0, 0); }, kFtIoError},
        {"WriteData", -1, [](SerialDevice& d) { std::uint32_t n = 9; return d.Write("x", 1, &n); }, kFtIoError},
    };
    for (const auto& c : cases) {
        lib_->FailWith(c.call, c.result);
        EXPECT_EQ(c.op(*device_), c.status) << c.call << " " << c.result;
        // Passing 0 removes the injected failure so it cannot leak into the next case.
        lib_->FailWith(c.call, 0);
    }
    // Cleared only now, so the check below sees the single SetChars call and nothing from the
    // loop.
    lib_->ClearCalls();
    lib_->FailWith("SetEventChar", -1);
    device_->SetChars(1, 1, 2, 1);
    EXPECT_EQ(lib_->CallsText(), "SetEventChar(0x1,1)");   // the error character is not tried after a failure
}

TEST_F(DirectUsbDeviceTest, ModemStatusKeepsTheChipsBitsAndInfoNamesTheChannel) {
    // GetModemStatus passes the chip's bits on unchanged.
    lib_->SetModemStatus(0x6030);   // CTS and DSR up, transmitter empty
    std::uint32_t status = 0;
    EXPECT_EQ(device_->GetModemStatus(&status), kFtOk);
    EXPECT_EQ(status & kModemCts, kModemCts);
    EXPECT_EQ(status & kModemDsr, kModemDsr);
    lib_->SetModemStatus(0x0010);
    EXPECT_EQ(device_->GetModemStatus(&status), kFtOk);
    // For 0x0010 only the CTS bit is set, so this mask keeps CTS alone.
    EXPECT_EQ(status & (kModemCts | kModemDsr), kModemCts);

    DeviceIdentity info;
    EXPECT_EQ(device_->GetDeviceInfo(&info), kFtOk);
    // Device info reports the direct-USB type, with id, description and serial taken as given in
    // DirectUsbIdentity.
    EXPECT_EQ(info.type, kDeviceTypeDirectUsb);
    EXPECT_EQ(info.id, 0x04036010u);
    EXPECT_STREQ(info.description, "KM7240 A");
    EXPECT_STREQ(info.serialNumber, "FT4XYZA");
}

TEST_F(DirectUsbDeviceTest, ReceivedBytesWaitInOrderAndAPurgeDropsThem) {
    lib_->Feed("{ 1\t2 };");
    ASSERT_EQ(device_->WaitForData(5000), kFtOk);
    // With no time-out set, Read blocks until all 8 bytes are in the ring.
    EXPECT_EQ(ReadAll(8), "{ 1\t2 };");   // Read waits for the whole count within its time-out

    lib_->Feed("abc");
    std::uint32_t rx = 0, tx = 1, ev = 1;
    for (int i = 0; i < 100 && rx < 3; ++i) {   // in the ring first: the read below waits only 50 ms
        device_->WaitForData(50);
        // GetStatus reports in rx the bytes waiting in the ring; the reader thread fills it some
        // time after Feed.
        ASSERT_EQ(device_->GetStatus(&rx, &tx, &ev), kFtOk);
    }
    ASSERT_EQ(rx, 3u);
    ASSERT_EQ(device_->SetTimeouts(50, 300), kFtOk);
    EXPECT_EQ(ReadAll(10), "abc");        // fewer than asked once the read time-out passes

    lib_->Feed("stale");
    // Polls until the five bytes of "stale" are in the ring.
    for (int i = 0; i < 100 && rx < 5; ++i) {
        device_->WaitForData(50);
        ASSERT_EQ(device_->GetStatus(&rx, &tx, &ev), kFtOk);
    }
    EXPECT_EQ(rx, 5u);
    EXPECT_EQ(tx, 0u);
    // The purge both flushes the library and empties the ring, so rx falls from 5 to 0.
    EXPECT_EQ(device_->Purge(kPurgeRx | kPurgeTx), kFtOk);
    ASSERT_EQ(device_->GetStatus(&rx, &tx, &ev), kFtOk);
    EXPECT_EQ(rx, 0u);
}

TEST_F(DirectUsbDeviceTest, WaitForDataTimesOutWithoutError) {
    auto started = Clock::now();
    // A wait with nothing received times out with Ok, not an error. At least 25 of the 30 ms must
    // pass, the margin allowing for timer granularity.
    EXPECT_EQ(device_->WaitForData(30), kFtOk);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(25));
    std::uint32_t rx = 9;
    // tx and ev may be null when only rx is wanted.
    EXPECT_EQ(device_->GetStatus(&rx, nullptr, nullptr), kFtOk);
    EXPECT_EQ(rx, 0u);
}

TEST_F(DirectUsbDeviceTest, UnplugWakesABlockedWaitWithAnError) {
    auto blockedWait = std::async(std::launch::async, [&] { return device_->WaitForData(60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    lib_->Unplug(-4);   // LIBUSB_ERROR_NO_DEVICE
    // The 60 s wait must wake well within 10 s, so it is the unplug that ended it, not its
    // time-out.
    ASSERT_EQ(blockedWait.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(blockedWait.get(), kFtIoError);
    std::uint32_t rx = 0;
    // The unplug latches: status queries keep failing afterwards too.
    EXPECT_EQ(device_->GetStatus(&rx, nullptr, nullptr), kFtIoError);
}

TEST_F(DirectUsbDeviceTest, UnplugMidReadHandsOutWhatCameAndFailsEveryLaterCall) {
    // A 60 s read time-out leaves the unplug as the only thing that can end the read below.
    ASSERT_EQ(device_->SetTimeouts(60000, 300), kFtOk);
    lib_->Feed("ab");
    auto blockedRead = std::async(std::launch::async, [&] {
        std::uint32_t status = 0;
        std::string got = ReadAll(100, &status);   // waits for 100 bytes that never come
        return std::make_pair(got, status);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    lib_->Unplug(-19);   // -ENODEV, as some paths report it

    ASSERT_EQ(blockedRead.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto [got, readStatus] = blockedRead.get();
    EXPECT_EQ(got, "ab");
    // The two bytes that came before the unplug are handed out with Ok rather than lost.
    EXPECT_EQ(readStatus, static_cast<std::uint32_t>(kFtOk));

    std::uint32_t rx = 0, nextStatus = 0;
    EXPECT_EQ(ReadAll(1, &nextStatus), "");
    EXPECT_EQ(nextStatus, static_cast<std::uint32_t>(kFtIoError));
    EXPECT_EQ(device_->GetStatus(&rx, nullptr, nullptr), kFtIoError);
    EXPECT_EQ(device_->WaitForData(10), kFtIoError);
    EXPECT_EQ(device_->SetBaudRate(115200), kFtIoError);
    int readsAfterUnplug = lib_->Reads();
    // Sampling the read count 20 ms apart shows the reader thread made no further library reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(lib_->Reads(), readsAfterUnplug);   // the reader has stopped asking

    lib_->ClearCalls();
    EXPECT_EQ(device_->Close(), kFtOk);
    // Close after an unplug still closes the device and frees the context.
    EXPECT_EQ(lib_->CallsText(), "CloseDevice Free");
    EXPECT_EQ(lib_->ContextsAlive(), 0);
}

TEST_F(DirectUsbDeviceTest, ATimedOutTransferIsNotAnUnplug) {
    // A -7 result is a time-out, not a loss of the device: status queries and waits stay Ok.
    lib_->Unplug(-7);   // LIBUSB_ERROR_TIMEOUT: every read now times out
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint32_t rx = 0;
    EXPECT_EQ(device_->GetStatus(&rx, nullptr, nullptr), kFtOk);
    EXPECT_EQ(device_->WaitForData(20), kFtOk);
    // The fake answers a time-out at once; the reader still pauses between reads instead of spinning:
    // a read every few milliseconds, against thousands a millisecond, however long the sleep took.
    const auto started = Clock::now();
    const int before = lib_->Reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Counting against the measured elapsed time, not the nominal 100 ms, keeps a slow sleep from
    // making the bound flaky: 100 ms elapsed allows fewer than 100 reads.
    const int reads = lib_->Reads() - before;
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    EXPECT_LT(reads, elapsedMs) << elapsedMs << " ms";
}

TEST_F(DirectUsbDeviceTest, CloseWakesWaitersReleasesTheChipAndRefusesLaterCalls) {
    auto waiter = std::async(std::launch::async, [&] { return device_->WaitForData(60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(device_->Close(), kFtOk);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A wait cut short by Close must not look like an ordinary time-out.
    EXPECT_NE(waiter.get(), kFtOk);
    EXPECT_EQ(lib_->CallsText(), "CloseDevice Free");
    EXPECT_EQ(lib_->ContextsAlive(), 0);

    // After Close every call returns InvalidHandle without reaching the library, so the call text
    // stays unchanged.
    EXPECT_EQ(device_->SetBaudRate(9600), kFtInvalidHandle);
    EXPECT_EQ(device_->Close(), kFtInvalidHandle);
    std::uint32_t n = 0;
    EXPECT_EQ(device_->Write("x", 1, &n), kFtInvalidHandle);
    EXPECT_EQ(lib_->CallsText(), "CloseDevice Free");
}

// Callers on several threads at once, as the link monitor, the Read and the Write routine are:
// every call is served and none of them overlaps another library call on the context.
TEST_F(DirectUsbDeviceTest, CallsFromSeveralThreadsAllGetThrough) {
    // Two threads run 200 writes and 200 modem-status-and-DTR pairs while this thread feeds and
    // reads 50 single bytes.
    std::atomic<int> failures{0};
    auto writer = [&] {
        for (int i = 0; i < 200; ++i) {
            std::uint32_t n = 0;
            if (device_->Write("w", 1, &n) != kFtOk || n != 1) ++failures;
        }
    };
    auto configurer = [&] {
        for (int i = 0; i < 200; ++i) {
            std::uint32_t status = 0;
            if (device_->GetModemStatus(&status) != kFtOk || device_->SetDtr() != kFtOk) ++failures;
        }
    };
    std::thread a(writer), b(configurer);
    for (int i = 0; i < 50; ++i) {
        lib_->Feed("r");
        device_->WaitForData(100);
        char c;
        std::uint32_t got = 0;
        // The read result is not checked: the reads are here to contend with the other threads.
        device_->Read(&c, 1, &got);
    }
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Every one of the 200 single-byte writes must reach the library.
    EXPECT_EQ(lib_->Written(), std::string(200, 'w'));
    // Overlaps counts library calls that ran at the same time on the context; any overlap fails
    // the test.
    EXPECT_EQ(lib_->Overlaps(), 0);
}

}  // namespace
}  // namespace kelvara
