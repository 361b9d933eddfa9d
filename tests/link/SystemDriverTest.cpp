// The console's own driver as it is built on a real machine, over a fake sysfs and real
// pseudo-terminals.
#include <termios.h>

#include <gtest/gtest.h>

#include "support/FakeTtySysfs.h"
#include "VirtualBoard.h"
#include "link/Uftdi.h"

namespace kelvara::test {
namespace {

// Points sysfsRoot, devRoot and portsDirectory at the test's own folders and turns directUsb off,
// so the driver works only on what each test builds.
SystemDriverOptions HermeticOptions(const std::string& sysfsRoot, const std::string& devRoot,
                                    const std::string& portsDirectory) {
    SystemDriverOptions options;
    options.sysfsRoot = sysfsRoot;
    options.devRoot = devRoot;
    options.portsDirectory = portsDirectory;
    options.directUsb = false;
    return options;
}

// The board as the simulator presents it: opened by its description, configured, talked to,
// and seen gone after it is unplugged.
TEST(SystemDriverTest, VirtualBoardOpensByDescriptionTalksAndIsSeenGone) {
    VirtualBoard board;
    TempDir empty;
    // The sysfs and dev roots are an empty folder, so the board's entry in its ports folder is
    // what the driver has to find.
    auto driver = MakeSystemDriver(HermeticOptions(empty.str(), empty.str(), board.ports.str()));
    FTDIList opener(driver);

    const FtHandle handle = opener.OpenByDescription("KM7240 A", 115200);
    ASSERT_NE(handle, 0u);
    termios t{};
    // The settings are read on the master, so they show what the driver set on the slave it
    // opened.
    ASSERT_EQ(::tcgetattr(board.pty.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL));

    const DeviceInfoRecord info = opener.GetDeviceInfo(handle);
    EXPECT_STREQ(info.Description, "KM7240 A");
    EXPECT_STREQ(info.SerialNumber, "SIM00001");

    std::uint32_t written = 0;
    ASSERT_EQ(driver->Write(handle, "02 10 87ff\r", 11, &written), kFtOk);
    EXPECT_EQ(written, 11u);
    // Receive reads exactly 11 bytes from the master: what the driver wrote to the slave.
    EXPECT_EQ(board.pty.Receive(11), "02 10 87ff\r");

    const std::string line = "\r\n{ 25.0\t30.5 };";
    board.pty.Send(line);
    std::string received;
    // Each pass waits for data, asks how many bytes are queued and reads exactly that many, until
    // the whole line has arrived; a zero count ends the loop instead of waiting again.
    while (received.size() < line.size() && driver->WaitForData(handle, 2000) == kFtOk) {
        std::uint32_t waiting = 0;
        ASSERT_EQ(driver->GetStatus(handle, &waiting, nullptr, nullptr), kFtOk);
        if (waiting == 0)
            break;
        char buffer[1024];
        std::uint32_t got = 0;
        ASSERT_EQ(driver->Read(handle, buffer, waiting, &got), kFtOk);
        received.append(buffer, got);
    }
    EXPECT_EQ(received, line);

    board.Unplug();
    // After the unplug, status fails on the handle still held, the description no longer opens,
    // and Close still succeeds.
    EXPECT_NE(driver->GetStatus(handle, nullptr, nullptr, nullptr), kFtOk);
    EXPECT_EQ(opener.OpenByDescription("KM7240 A", 115200), 0u);  // and it does not open again
    EXPECT_EQ(driver->Close(handle), kFtOk);
}

// A chip the kernel holds: found through sysfs, its /dev node opened as a tty (here a symlink to
// a pseudo-terminal), its latency timer written through sysfs.
struct KernelTtyTest : ::testing::Test {
    FakeTtySysfs sysfs;
    TempDir dev;
    TempDir ports;
    Pty pty;
    std::shared_ptr<UsbSerialDriver> driver;

    void SetUp() override {
        sysfs.AddChip({"usb1/1-1/1-1.4", "KM7240", "KV12345", "1", "1.4", 2});
        sysfs.AddTty("usb1/1-1/1-1.4", 0, "ttyUSB0", true);
        sysfs.AddTty("usb1/1-1/1-1.4", 1, "ttyUSB1", true);  // no /dev node: not attached
        // The dev node for ttyUSB0 is a symlink to the pty's slave, so the driver opens a real
        // terminal under the name found in sysfs.
        std::filesystem::create_symlink(pty.slavePath(), dev.path() / "ttyUSB0");
        driver = MakeSystemDriver(HermeticOptions(sysfs.str(), dev.str(), ports.str()));
    }
};

TEST_F(KernelTtyTest, OpensByDescriptionSerialOrLocation) {
    struct Case {
        std::string address;
        std::uint32_t location;
        OpenMode mode;
        FtStatus expected;
    };
    // The bare chip name and bare serial find nothing because a two-channel chip's channels carry
    // a letter; 0x115 is one port past channel A's 0x114 from bus 1, path 1.4.
    const Case cases[] = {
        {"KM7240 A", 0, kOpenByDescription, kFtOk},
        {"KV12345A", 0, kOpenBySerialNumber, kFtOk},
        {"", 0x114, kOpenByLocation, kFtOk},
        {"KM7240", 0, kOpenByDescription, kFtDeviceNotFound},        // a channel needs its letter
        {"KM7240 B", 0, kOpenByDescription, kFtDeviceNotFound},      // no tty node
        {"KV12345", 0, kOpenBySerialNumber, kFtDeviceNotFound},
        {"", 0x115, kOpenByLocation, kFtDeviceNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " " + std::to_string(c.location));
        FtHandle handle = 0;
        EXPECT_EQ(driver->Open(c.address, c.location, c.mode, &handle), c.expected);
        // Only a successful open leaves a nonzero handle; each of the three ways must reach the
        // same channel A.
        if (handle != 0) {
            DeviceIdentity identity;
            ASSERT_EQ(driver->GetDeviceInfo(handle, &identity), kFtOk);
            EXPECT_STREQ(identity.description, "KM7240 A");
            EXPECT_STREQ(identity.serialNumber, "KV12345A");
            EXPECT_EQ(identity.id, 0x04036010u);
            EXPECT_EQ(identity.type, kDeviceTypeKernelTty);
            EXPECT_EQ(driver->Close(handle), kFtOk);
        }
    }
}

TEST_F(KernelTtyTest, LatencyTimerGoesToSysfs) {
    FTDIList opener(driver);
    const FtHandle handle = opener.OpenByDescription("KM7240 A", 115200);
    ASSERT_NE(handle, 0u);
    // Opening writes the latency timer into the opened channel's sysfs file; channel B's file is
    // still expected to read 16.
    EXPECT_EQ(ReadFile(sysfs.Port("usb1/1-1/1-1.4", 0, "ttyUSB0") / "latency_timer"), "10\n");
    EXPECT_EQ(ReadFile(sysfs.Port("usb1/1-1/1-1.4", 1, "ttyUSB1") / "latency_timer"), "16\n");
}

TEST_F(KernelTtyTest, KernelTtyIsAskedBeforeVirtualPorts) {
    VirtualPortEntry entry;
    entry.description = "KM7240 A";
    Pty other;
    entry.path = other.slavePath();
    // The entry has only a description and a path, a second pty's slave, and it carries the same
    // description as the kernel tty.
    ASSERT_FALSE(RegisterVirtualPort(entry, "sim", ports.str()).empty());
    FtHandle first = 0, second = 0;
    // With a kernel tty and a virtual port both named KM7240 A, the first open takes the tty.
    ASSERT_EQ(driver->Open("KM7240 A", 0, kOpenByDescription, &first), kFtOk);
    DeviceIdentity identity;
    ASSERT_EQ(driver->GetDeviceInfo(first, &identity), kFtOk);
    EXPECT_EQ(identity.type, kDeviceTypeKernelTty);
    // The tty is taken now, so the same description finds the virtual port.
    ASSERT_EQ(driver->Open("KM7240 A", 0, kOpenByDescription, &second), kFtOk);
    ASSERT_EQ(driver->GetDeviceInfo(second, &identity), kFtOk);
    EXPECT_EQ(identity.type, kDeviceTypeVirtualPort);
}

}  // namespace
}  // namespace kelvara::test
