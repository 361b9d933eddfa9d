// The driver over a real pseudo-terminal: what the Read and Write routines and the link monitor
// rely on when the board is a virtual port.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "VirtualBoard.h"

namespace kelvara::test {
namespace {

// Each test starts with the virtual board already opened by description through a driver that sees
// only this board's ports folder; because SetUp uses ASSERT, a failed open stops the test before
// its body runs.
struct TtyDriverTest : ::testing::Test {
    VirtualBoard board;
    std::shared_ptr<UsbSerialDriver> driver = board.Driver();
    // Filled in by the open in SetUp; tests that close it themselves then show how the driver
    // treats the same value once it is gone.
    FtHandle handle = 0;

    void SetUp() override { ASSERT_EQ(driver->Open("KM7240 A", 0, kOpenByDescription, &handle), kFtOk); }

    // Returns only the receive count that GetStatus reports, and discards the transmit and event
    // counts; a GetStatus failure is recorded as a test failure but still returns whatever rx
    // holds.
    std::uint32_t Waiting() {
        std::uint32_t rx = 0, tx = 0, events = 0;
        EXPECT_EQ(driver->GetStatus(handle, &rx, &tx, &events), kFtOk);
        return rx;
    }

    // Reads until `count` bytes have come or the driver has nothing more within 2 s.
    std::string ReadAll(std::size_t count) {
        std::string text;
        while (text.size() < count) {
            // Ends the loop either when the wait fails or when it succeeds with nothing queued, so
            // a short or silent board ends the read instead of spinning; each pass takes up to
            // 1024 bytes.
            if (driver->WaitForData(handle, 2000) != kFtOk || Waiting() == 0)
                break;
            char buffer[1024];
            std::uint32_t got = 0;
            EXPECT_EQ(driver->Read(handle, buffer, sizeof buffer, &got), kFtOk);
            text.append(buffer, got);
        }
        return text;
    }
};

// A write the board does not take within the write time-out reports success with the bytes that
// did go, as the chip library does; the Write routine takes a short count as not sent and tries
// again. Here nobody drains the pty, so it fills up.
TEST_F(TtyDriverTest, AWriteThatTimesOutReportsTheShortCount) {
    // Both time-outs are shortened so that a write into the undrained pty comes back quickly
    // instead of blocking.
    ASSERT_EQ(driver->SetTimeouts(handle, 300, 50), kFtOk);
    const std::string block(4096, 'x');
    std::uint32_t written = 0;
    // At most 4096 blocks of 4096 bytes are offered, and the loop stops at the first write that
    // took fewer bytes than it was given. This is the point at which the pty buffer is full.
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(driver->Write(handle, block.data(), static_cast<std::uint32_t>(block.size()), &written), kFtOk);
        if (written < block.size()) break;
    }
    EXPECT_LT(written, block.size());
    // Starts at 1 so that the check below proves the driver overwrote the count with 0 rather than
    // leaving it untouched.
    std::uint32_t one = 1;
    EXPECT_EQ(driver->Write(handle, "\r", 1, &one), kFtOk);
    EXPECT_EQ(one, 0u);
}

// All 256 byte values, repeated for 512 bytes. If the tty were not in raw mode, line-ending
// translation, flow-control characters or signal characters would change or swallow some of them
// on the way.
TEST_F(TtyDriverTest, EveryByteValueCrossesIntactBothWays) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    all += all;  // CR LF, XON/XOFF, Ctrl-C, NUL... all of them twice

    std::uint32_t written = 0;
    ASSERT_EQ(driver->Write(handle, all.data(), static_cast<std::uint32_t>(all.size()), &written), kFtOk);
    EXPECT_EQ(written, all.size());
    // Read from the master end, which is where the board sees what the console wrote.
    EXPECT_EQ(board.pty.Receive(all.size()), all);

    board.pty.Send(all);
    // ReadAll is used because the 512 bytes can arrive at the driver in more than one piece.
    EXPECT_EQ(ReadAll(all.size()), all);
}

TEST_F(TtyDriverTest, ReadReturnsAtOnceWithWhatIsWaiting) {
    char buffer[64];
    // Set to 99 to prove that a Read with nothing waiting returns at once and writes 0, rather
    // than blocking or leaving the count as it was.
    std::uint32_t got = 99;
    EXPECT_EQ(driver->Read(handle, buffer, sizeof buffer, &got), kFtOk);
    EXPECT_EQ(got, 0u);

    board.pty.Send("abc");
    ASSERT_EQ(driver->WaitForData(handle, 2000), kFtOk);
    // WaitForData returns once any data is there, and the pty may hand over "abc" in parts, so the
    // test polls until all three bytes are queued.
    while (Waiting() < 3)
        ASSERT_EQ(driver->WaitForData(handle, 100), kFtOk);
    EXPECT_EQ(driver->Read(handle, buffer, sizeof buffer, &got), kFtOk);
    EXPECT_EQ(std::string(buffer, got), "abc");
}

// Unplug removes the entry and then closes the master. The very next GetStatus must fail, and so
// must a wait, but Close still succeeds and releases the handle.
TEST_F(TtyDriverTest, HangUpMakesStatusFailAtTheFirstCheck) {
    EXPECT_EQ(driver->GetStatus(handle, nullptr, nullptr, nullptr), kFtOk);
    board.Unplug();
    EXPECT_NE(driver->GetStatus(handle, nullptr, nullptr, nullptr), kFtOk);
    EXPECT_NE(driver->WaitForData(handle, 10), kFtOk);
    EXPECT_EQ(driver->Close(handle), kFtOk);  // a lost device can still be let go
}

// Only the master goes away here while the entry stays registered, and that alone is enough for
// GetStatus to fail.
TEST_F(TtyDriverTest, MasterClosedAloneIsAHangUpToo) {
    board.pty.CloseMaster();
    EXPECT_NE(driver->GetStatus(handle, nullptr, nullptr, nullptr), kFtOk);
}

// Here the pty stays open and only the registry entry is removed, which shows that the driver
// checks the entry on each status query and not just the tty.
TEST_F(TtyDriverTest, EntryRemovedAloneDetachesTheDevice) {
    UnregisterVirtualPort("board", board.ports.str());
    EXPECT_NE(driver->GetStatus(handle, nullptr, nullptr, nullptr), kFtOk);
}

TEST_F(TtyDriverTest, PurgeDiscardsAndIsSeenByTheOtherEnd) {
    board.pty.Send("stale");
    ASSERT_EQ(driver->WaitForData(handle, 2000), kFtOk);
    // Polls until all five stale bytes are queued, so the Purge below has something in the receive
    // queue to discard.
    while (Waiting() < 5)
        ASSERT_EQ(driver->WaitForData(handle, 100), kFtOk);

    int on = 1;
    // Packet mode makes reads on the master start with a control byte, and that byte reports
    // flushes done on the slave side.
    ASSERT_EQ(::ioctl(board.pty.master(), TIOCPKT, &on), 0);
    ASSERT_EQ(driver->Purge(handle, kPurgeRx | kPurgeTx), kFtOk);
    EXPECT_EQ(Waiting(), 0u);
    const std::string packet = board.pty.Receive(1);
    ASSERT_EQ(packet.size(), 1u);
    // Both flush bits must be set, which shows that purging kPurgeRx and kPurgeTx flushed both
    // directions of the slave.
    EXPECT_EQ(packet[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE), TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE);
}

TEST_F(TtyDriverTest, PseudoTerminalHasNoModemLinesAndThatIsNoError) {
    // Starts at 0xFF so that a result of 0 proves the driver cleared every modem bit rather than
    // skipping the write.
    std::uint32_t modem = 0xFF;
    EXPECT_EQ(driver->GetModemStatus(handle, &modem), kFtOk);
    EXPECT_EQ(modem, 0u);
    EXPECT_EQ(driver->SetDtr(handle), kFtOk);
    EXPECT_EQ(driver->ClrRts(handle), kFtOk);
}

TEST_F(TtyDriverTest, LineSettingsReachTheTty) {
    ASSERT_EQ(driver->SetBaudRate(handle, 57600), kFtOk);
    ASSERT_EQ(driver->SetDataCharacteristics(handle, 8, kStopBits2, 0), kFtOk);
    ASSERT_EQ(driver->SetFlowControl(handle, kFlowXonXoff, 0x11, 0x13), kFtOk);
    termios t{};
    ASSERT_EQ(::tcgetattr(board.pty.master(), &t), 0);  // a master reports its slave's settings
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_iflag & IXON);
    // The driver puts the tty in raw mode, with canonical input and echo both off.
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

    // Switching to RTS/CTS must also turn IXON off, so each flow-control call replaces the earlier
    // mode rather than adding to it.
    ASSERT_EQ(driver->SetFlowControl(handle, kFlowRtsCts, 0x11, 0x13), kFtOk);
    ASSERT_EQ(::tcgetattr(board.pty.master(), &t), 0);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & IXON);

    // Rate 0, nine data bits and an unknown flow value 0x800 are rejected, each with its own
    // status.
    EXPECT_EQ(driver->SetBaudRate(handle, 0), kFtInvalidBaudRate);
    EXPECT_EQ(driver->SetDataCharacteristics(handle, 9, 0, 0), kFtInvalidParameter);
    EXPECT_EQ(driver->SetFlowControl(handle, 0x800, 0, 0), kFtInvalidParameter);
    // What a tty cannot do is accepted, as the chip library accepts it.
    EXPECT_EQ(driver->SetFlowControl(handle, kFlowDtrDsr, 0, 0), kFtOk);
    EXPECT_EQ(driver->SetChars(handle, '\n', 1, 0, 0), kFtOk);
    EXPECT_EQ(driver->SetEventNotification(handle, 1), kFtOk);
    EXPECT_EQ(driver->SetLatencyTimer(handle, 2), kFtOk);  // a virtual port has no latency timer
}

// A second open of a device that is already open fails and leaves the handle at 0. A separate
// driver instance gets kFtDeviceNotOpened, and it only succeeds once the first holder has closed
// the device.
TEST_F(TtyDriverTest, DeviceIsOursAloneEvenForRoot) {
    FtHandle second = 0;
    EXPECT_NE(driver->Open("KM7240 A", 0, kOpenByDescription, &second), kFtOk);
    EXPECT_EQ(second, 0u);
    auto otherConsole = board.Driver();
    EXPECT_EQ(otherConsole->Open("KM7240 A", 0, kOpenByDescription, &second), kFtDeviceNotOpened);

    ASSERT_EQ(driver->Close(handle), kFtOk);
    EXPECT_EQ(otherConsole->Open("KM7240 A", 0, kOpenByDescription, &second), kFtOk);
}

TEST_F(TtyDriverTest, ClosedAndStaleHandlesAreErrors) {
    DeviceIdentity identity;
    ASSERT_EQ(driver->GetDeviceInfo(handle, &identity), kFtOk);
    EXPECT_STREQ(identity.description, "KM7240 A");
    EXPECT_STREQ(identity.serialNumber, "SIM00001");

    ASSERT_EQ(driver->Close(handle), kFtOk);
    // The stale handles are the one just closed, 0, all ones, and a value 1000 past the real one;
    // every call must reject each of them with kFtInvalidHandle.
    for (FtHandle stale : {handle, FtHandle{0}, FtHandle{0xFFFFFFFF}, handle + 1000}) {
        SCOPED_TRACE(stale);
        char buffer[4];
        std::uint32_t count = 0, modem = 0;
        EXPECT_EQ(driver->GetStatus(stale, &count, &count, &count), kFtInvalidHandle);
        EXPECT_EQ(driver->Read(stale, buffer, sizeof buffer, &count), kFtInvalidHandle);
        EXPECT_EQ(driver->Write(stale, buffer, 1, &count), kFtInvalidHandle);
        EXPECT_EQ(driver->WaitForData(stale, 0), kFtInvalidHandle);
        EXPECT_EQ(driver->GetModemStatus(stale, &modem), kFtInvalidHandle);
        EXPECT_EQ(driver->GetDeviceInfo(stale, &identity), kFtInvalidHandle);
        EXPECT_EQ(driver->Purge(stale, 3), kFtInvalidHandle);
        EXPECT_EQ(driver->Close(stale), kFtInvalidHandle);
    }
    // The reopen uses the serial number, which the board registered as SIM00001.
    FtHandle again = 0;
    ASSERT_EQ(driver->Open("SIM00001", 0, kOpenBySerialNumber, &again), kFtOk);
    EXPECT_NE(again, handle);  // an old handle never reaches the new device
    EXPECT_EQ(driver->GetStatus(handle, nullptr, nullptr, nullptr), kFtInvalidHandle);
}

TEST_F(TtyDriverTest, WaitEndsOnDataHangUpOrClose) {
    // Starts at -1, which is not a status any call returns, so the check shows that the thread
    // really stored a result.
    std::atomic<FtStatus> result{-1};
    std::thread waiter([&] { result = driver->WaitForData(handle, 20000); });
    board.pty.Send("x");
    waiter.join();
    EXPECT_EQ(result.load(), kFtOk);
    EXPECT_EQ(Waiting(), 1u);

    std::uint32_t got = 0;
    char c;
    ASSERT_EQ(driver->Read(handle, &c, 1, &got), kFtOk);
    std::thread closer([&] { result = driver->WaitForData(handle, 20000); });
    // Gives the second waiter time to block inside WaitForData before Close runs. The 20 s
    // time-out then makes a wake-up by Close easy to tell apart from a wake-up by time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(driver->Close(handle), kFtOk);
    closer.join();
    EXPECT_EQ(result.load(), kFtInvalidHandle);  // woken by the close, not by the 20 s time-out
}

TEST_F(TtyDriverTest, WaitEndsOnHangUp) {
    std::atomic<FtStatus> result{-1};
    std::thread waiter([&] { result = driver->WaitForData(handle, 20000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    board.Unplug();
    waiter.join();
    // A hang-up during a wait ends it with kFtIoError, which is distinct from the kFtInvalidHandle
    // that a close produces.
    EXPECT_EQ(result.load(), kFtIoError);
}

// The console's threads share one handle: the reader, the writer and the link monitor run while
// the owner closes. Nothing may crash or touch a released descriptor; every thread ends with an
// error status once the handle is gone.
TEST_F(TtyDriverTest, CloseWhileOtherThreadsUseTheHandle) {
    std::atomic<bool> readerStarted{false}, writerStarted{false};
    std::atomic<FtStatus> readerEnd{-1}, writerEnd{-1}, monitorEnd{-1};
    std::thread reader([&] {
        char buffer[1024];
        for (;;) {
            readerStarted = true;
            std::uint32_t got = 0;
            // The reader polls in 20 ms slices and stops at the first status that is not kFtOk,
            // whether it comes from the wait, the status check or the read.
            FtStatus s = driver->WaitForData(handle, 20);
            if (s == kFtOk) s = driver->GetStatus(handle, nullptr, nullptr, nullptr);
            if (s == kFtOk) s = driver->Read(handle, buffer, sizeof buffer, &got);
            if (s != kFtOk) { readerEnd = s; return; }
        }
    });
    std::thread writer([&] {
        for (;;) {
            writerStarted = true;
            std::uint32_t sent = 0;
            const FtStatus s = driver->Write(handle, "x", 1, &sent);  // nobody drains: it blocks at last
            if (s != kFtOk) { writerEnd = s; return; }
        }
    });
    // Mimics the link monitor by querying status every millisecond until that query fails.
    std::thread monitor([&] {
        for (;;) {
            const FtStatus s = driver->GetStatus(handle, nullptr, nullptr, nullptr);
            if (s != kFtOk) { monitorEnd = s; return; }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    board.pty.Send("data for the reader");
    // Close must not run before both loops have made at least one pass.
    while (!readerStarted || !writerStarted)
        std::this_thread::yield();
    // The extra 100 ms lets the writer fill the pty, so Close finds a Write blocked inside the
    // driver.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(driver->Close(handle), kFtOk);
    reader.join();
    writer.join();
    monitor.join();
    // All three threads, including the writer that was blocked, must end with kFtInvalidHandle.
    EXPECT_EQ(readerEnd.load(), kFtInvalidHandle);
    EXPECT_EQ(writerEnd.load(), kFtInvalidHandle);
    EXPECT_EQ(monitorEnd.load(), kFtInvalidHandle);
}

// Registering succeeds even though the path names no tty. The open then fails with
// kFtDeviceNotFound and resets the handle from 7 to 0.
TEST(VirtualPortBackendTest, EntryWhosePathDoesNotOpenIsNotAttached) {
    TempDir ports;
    VirtualPortEntry entry;
    entry.description = "KM7240 A";
    entry.path = ports.str() + "/no-such-tty";
    ASSERT_FALSE(RegisterVirtualPort(entry, "ghost", ports.str()).empty());
    std::vector<std::unique_ptr<Backend>> backends;
    backends.push_back(MakeVirtualPortBackend(ports.str()));
    auto driver = MakeCompositeDriver(std::move(backends));
    FtHandle handle = 7;
    EXPECT_EQ(driver->Open("KM7240 A", 0, kOpenByDescription, &handle), kFtDeviceNotFound);
    EXPECT_EQ(handle, 0u);
    // A description that no entry carries gets the same status.
    EXPECT_EQ(driver->Open("KM7240 B", 0, kOpenByDescription, &handle), kFtDeviceNotFound);
}

TEST(VirtualPortBackendTest, OpensByLocation) {
    // 0x1011 is 4113, the same location that VirtualBoard uses by default.
    VirtualBoard board("KM7240 A", "SIM00001", 0x1011);
    auto driver = board.Driver();
    FtHandle handle = 0;
    // An open by location ignores the empty description and matches only the number, so 0x1012
    // finds nothing.
    EXPECT_EQ(driver->Open("", 0x1012, kOpenByLocation, &handle), kFtDeviceNotFound);
    EXPECT_EQ(driver->Open("", 0x1011, kOpenByLocation, &handle), kFtOk);
    EXPECT_NE(handle, 0u);
}

}  // namespace
}  // namespace kelvara::test
