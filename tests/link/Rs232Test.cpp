/*
 * Tests the Rs232 port functions against real pseudo-terminals: the test holds each master, and
 * Rs232 opens the slave path as a serial port. Settings are read back through the master with
 * tcgetattr, and GiveUsedSettings first leaves flow control, canonical mode, echo and odd
 * VMIN/VTIME on the port, so the tests can tell what OpenPort changes, what it keeps and what
 * ClosePort restores. Further cases cover exclusive opening, bad paths and handles, a purge seen
 * by the other end as packet-mode flush flags, and read timeouts.
 */
#include "link/Rs232.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "Pty.h"

namespace kelvara::test {
namespace {

// A master reads and sets its slave's terminal settings, so the test sees the port's settings
// without opening it.
termios SettingsOf(const Pty& pty) {
    termios t{};
    // EXPECT rather than ASSERT, because ASSERT only works in functions returning void; on failure
    // the zeroed struct is returned.
    EXPECT_EQ(::tcgetattr(pty.master(), &t), 0);
    return t;
}

void ExpectSameSettings(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    // Control characters are compared as raw bytes, all NCCS entries at once.
    EXPECT_EQ(0, std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc));
    EXPECT_EQ(cfgetispeed(&a), cfgetispeed(&b));
    EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

// A port someone left with XON/XOFF and hardware handshake, canonical mode and echo.
void GiveUsedSettings(const Pty& pty) {
    termios t = SettingsOf(pty);
    t.c_iflag |= IXON | IXOFF | ICRNL;
    t.c_cflag |= CRTSCTS | CSTOPB;
    t.c_lflag |= ICANON | ECHO;
    t.c_cc[VMIN] = 5;
    t.c_cc[VTIME] = 3;
    // 9600 differs from every rate OpenPort is given in these tests, so a restored speed cannot
    // match by chance.
    cfsetspeed(&t, B9600);
    ASSERT_EQ(::tcsetattr(pty.master(), TCSANOW, &t), 0);
}

TEST(Rs232Test, NativePortPath) {
    EXPECT_EQ(Rs232::NativePortPath("ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(Rs232::NativePortPath("ttyUSB1"), "/dev/ttyUSB1");
    EXPECT_EQ(Rs232::NativePortPath("/dev/pts/3"), "/dev/pts/3");
    // An empty name stays empty rather than becoming the bare /dev/ directory.
    EXPECT_EQ(Rs232::NativePortPath(""), "");
}

TEST(Rs232Test, DefaultsChangeFramingAndModeButKeepTheFlowControl) {
    Pty pty;
    GiveUsedSettings(pty);
    const Rs232::PortHandle port = Rs232::OpenPort(pty.slavePath(), 19200);
    ASSERT_NE(port, Rs232::kInvalidPortHandle);
    const termios t = SettingsOf(pty);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // CSTOPB was set by GiveUsedSettings, so its absence shows that OpenPort clears it.
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(t.c_iflag & ICRNL);
    EXPECT_TRUE(t.c_iflag & IXON);      // kept
    EXPECT_TRUE(t.c_iflag & IXOFF);     // kept
    EXPECT_TRUE(t.c_cflag & CRTSCTS);   // kept
    EXPECT_EQ(t.c_cc[VMIN], 0);         // a read returns what has arrived ...
    EXPECT_EQ(t.c_cc[VTIME], 10);       // ... or waits up to 1 s for the first byte
    EXPECT_TRUE(Rs232::ClosePort(port));
}

TEST(Rs232Test, CloseRestoresExactlyWhatThePortHad) {
    Pty pty;
    GiveUsedSettings(pty);
    const termios before = SettingsOf(pty);
    const Rs232::PortHandle port = Rs232::OpenPort(pty.slavePath(), 115200);
    ASSERT_NE(port, Rs232::kInvalidPortHandle);
    // Shows OpenPort really changed the settings, so the equality after close proves a restore and
    // not an untouched port.
    EXPECT_NE(SettingsOf(pty).c_lflag, before.c_lflag);
    ASSERT_TRUE(Rs232::ClosePort(port));
    ExpectSameSettings(before, SettingsOf(pty));
    EXPECT_FALSE(Rs232::ClosePort(port));  // closed once only
}

TEST(Rs232Test, TwoOpenPortsEachGetTheirOwnSettingsBack) {
    Pty first, second;
    GiveUsedSettings(first);
    const termios firstBefore = SettingsOf(first);
    const termios secondBefore = SettingsOf(second);
    const Rs232::PortHandle a = Rs232::OpenPort(first.slavePath(), 19200);
    // Both ports are open at once, so settings saved for one must not overwrite the other's; the
    // second terminal keeps its fresh settings, which differ from the first's.
    const Rs232::PortHandle b = Rs232::OpenPort(second.slavePath(), 19200);
    ASSERT_NE(a, Rs232::kInvalidPortHandle);
    ASSERT_NE(b, Rs232::kInvalidPortHandle);
    ASSERT_TRUE(Rs232::ClosePort(a));
    ASSERT_TRUE(Rs232::ClosePort(b));
    ExpectSameSettings(firstBefore, SettingsOf(first));
    ExpectSameSettings(secondBefore, SettingsOf(second));
}

TEST(Rs232Test, GivenSettingsAndTimeoutsAreApplied) {
    Pty pty;
    Rs232::LineSettings settings;
    settings.baudRate = 57600;
    settings.stopBits = 2;
    settings.xonXoffOut = true;
    settings.xonChar = 0x01;
    Rs232::PortTimeouts timeouts;
    timeouts.readFirstByteMs = 250;
    timeouts.readMinBytes = 4;
    const Rs232::PortHandle port = Rs232::OpenPort(pty.slavePath(), 19200, settings, timeouts);
    ASSERT_NE(port, Rs232::kInvalidPortHandle);
    const termios t = SettingsOf(pty);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));  // the settings' rate wins
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_iflag & IXON);
    // Only outgoing XON/XOFF was asked for, so IXON is set and IXOFF, the input side, stays off on
    // this fresh terminal.
    EXPECT_FALSE(t.c_iflag & IXOFF);
    // VSTART holds the XON character taken from settings.xonChar.
    EXPECT_EQ(t.c_cc[VSTART], 0x01);
    EXPECT_EQ(t.c_cc[VMIN], 4);
    EXPECT_EQ(t.c_cc[VTIME], 3);  // 250 ms rounds up to three tenths
    EXPECT_TRUE(Rs232::ClosePort(port));
}

TEST(Rs232Test, OpenPortIsExclusiveEvenForRoot) {
    Pty pty;
    ASSERT_TRUE(Rs232::PortExists(pty.slavePath()));
    const Rs232::PortHandle port = Rs232::OpenPort(pty.slavePath(), 19200);
    ASSERT_NE(port, Rs232::kInvalidPortHandle);
    // While the port is held, PortExists reports false for it, and a second OpenPort on the same
    // path fails.
    EXPECT_FALSE(Rs232::PortExists(pty.slavePath()));
    EXPECT_EQ(Rs232::OpenPort(pty.slavePath(), 19200), Rs232::kInvalidPortHandle);

    // The exclusive flag must not outlive our close: a pseudo-terminal's slave keeps it while
    // its master lives, which would lock out every user but root.
    const int plain = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(plain, 0);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(plain, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    ASSERT_TRUE(Rs232::ClosePort(port));
    // Read again on the descriptor opened before the close: the flag must be cleared although the
    // master still lives and keeps the slave open.
    ASSERT_EQ(::ioctl(plain, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(plain);
    EXPECT_TRUE(Rs232::PortExists(pty.slavePath()));
}

TEST(Rs232Test, AbsentOrUnusablePaths) {
    // An empty path, a missing node and a device that is not a terminal all count as absent and
    // fail to open.
    for (const char* path : {"", "/dev/no-such-port", "/dev/null"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Rs232::PortExists(path));
        EXPECT_EQ(Rs232::OpenPort(path, 19200), Rs232::kInvalidPortHandle);
    }
    // Both return false for the invalid handle rather than acting on it.
    EXPECT_FALSE(Rs232::ClosePort(Rs232::kInvalidPortHandle));
    EXPECT_FALSE(Rs232::PurgePort(Rs232::kInvalidPortHandle));
}

TEST(Rs232Test, PurgeIsSeenByTheOtherEnd) {
    Pty pty;
    const Rs232::PortHandle port = Rs232::OpenPort(pty.slavePath(), 19200);
    ASSERT_NE(port, Rs232::kInvalidPortHandle);
    pty.Send("stale");
    pollfd p{port, POLLIN, 0};
    // Waits until the bytes reach the port's input queue, so the purge below has something to
    // discard.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);

    int on = 1;
    // In packet mode, a flush on the slave reaches the master as a one-byte status packet whose
    // flag bits say which queues were flushed.
    ASSERT_EQ(::ioctl(pty.master(), TIOCPKT, &on), 0);
    ASSERT_TRUE(Rs232::PurgePort(port));
    int waiting = -1;
    // FIONREAD counts unread bytes on the port; zero shows the five bytes of "stale" were dropped.
    ASSERT_EQ(::ioctl(port, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    const std::string packet = pty.Receive(1);
    ASSERT_EQ(packet.size(), 1u);
    // Both flags must be set, so PurgePort discards input and output alike.
    EXPECT_EQ(packet[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE), TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE);
    EXPECT_TRUE(Rs232::ClosePort(port));
}

TEST(Rs232Test, ReadWaitsForTheFirstByteThenReturnsWhatCame) {
    Pty pty;
    Rs232::PortTimeouts timeouts;
    // 100 ms is one tenth of a second for VTIME, so the empty read below returns after about that
    // long.
    timeouts.readFirstByteMs = 100;
    // std::nullopt keeps the default line settings while the timeouts are given.
    const Rs232::PortHandle port = Rs232::OpenPort(pty.slavePath(), 19200, std::nullopt, timeouts);
    ASSERT_NE(port, Rs232::kInvalidPortHandle);
    char buffer[16];
    EXPECT_EQ(::read(port, buffer, sizeof buffer), 0);  // nothing came: gives up, does not hang
    pty.Send("ok");
    pollfd p{port, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    // Both bytes come back in one read, since they are already queued and the read asks for up to
    // 16.
    EXPECT_EQ(::read(port, buffer, sizeof buffer), 2);
    EXPECT_TRUE(Rs232::ClosePort(port));
}

}  // namespace
}  // namespace kelvara::test
