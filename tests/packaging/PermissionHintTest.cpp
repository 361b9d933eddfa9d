/*
 * Tests the text that explains a tty the user may not open, and how that explanation reaches the
 * log. The first test feeds `PermissionHintText` hand-made facts and looks for phrases in the
 * result. The fixture test needs root: it builds a fake sysfs tree whose board tty is a real
 * pseudo-terminal owned by root:dialout with mode 0660. A forked child then drops to "nobody",
 * opens the board three times through the driver, and writes counters and the first hint to a
 * pipe. The parent reads the pipe and checks the counters and the hint.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/PermissionHint.h"
#include "link/SystemDriver.h"
#include "platform/DiagLog.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;

TEST(PermissionHintText, NamesTheGroupAndTheFixForEachCase) {
    // The user is not listed in the port's group, so the text must give both the `usermod` command
    // and the advice to log in again.
    TtyAccessFacts notInGroup{"/dev/ttyUSB0", "KM7240 A", "anna", "dialout", true, false, false};
    std::string text = PermissionHintText(notInGroup);
    EXPECT_NE(text.find("\"KM7240 A\" is attached as /dev/ttyUSB0"), std::string::npos) << text;
    EXPECT_NE(text.find("user anna may not open it"), std::string::npos) << text;
    EXPECT_NE(text.find("sudo usermod -aG dialout $USER"), std::string::npos) << text;
    EXPECT_NE(text.find("log out and log in again"), std::string::npos) << text;

    // Listed in the group, but the running session does not have the membership yet, so only the
    // advice to log in again is left.
    TtyAccessFacts joinedLater = notInGroup;
    joinedLater.userListedInGroup = true;
    text = PermissionHintText(joinedLater);
    EXPECT_EQ(text.find("usermod"), std::string::npos) << text;   // already done
    EXPECT_NE(text.find("log out and log in again"), std::string::npos) << text;

    // Joining root's group, or a group that may not use the port, fixes nothing.
    for (TtyAccessFacts locked : {TtyAccessFacts{"/dev/ttyUSB1", "", "anna", "root", true, false, false},
                                  TtyAccessFacts{"/dev/ttyUSB1", "", "anna", "dialout", false, false, false}}) {
        text = PermissionHintText(locked);
        EXPECT_EQ(text.find("usermod"), std::string::npos) << text;
        EXPECT_NE(text.find("ask the administrator"), std::string::npos) << text;
        // With an empty board name, the text falls back to "The board" instead of a quoted name.
        EXPECT_NE(text.find("The board is attached as /dev/ttyUSB1"), std::string::npos) << text;
    }
}

// A board's tty in a fake sysfs tree, pointing at a real pseudo-terminal that belongs to the
// dialout group; a child process that is "nobody" tries to open the board through the kernel-tty
// backend, as the link monitor would every 500 ms.
class TtyPermissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp still runs TearDown, which is why TearDown guards on `master_ < 0` and
        // on an empty `root_`.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: to hand a tty to a group and then open it as another user";
        dialout_ = ::getgrnam("dialout");
        nobody_ = ::getpwnam("nobody");
        if (!dialout_ || !nobody_) GTEST_SKIP() << "this system has no dialout group or no nobody user";
        dialoutGid_ = dialout_->gr_gid;
        nobodyUid_ = nobody_->pw_uid;
        nobodyGid_ = nobody_->pw_gid;

        // `grantpt` and `unlockpt` must succeed before the slave side of the pair can be opened by
        // name.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::ptsname(master_);
        // root:dialout with mode 0660: root can open it and "nobody", who is not in dialout,
        // cannot.
        ASSERT_EQ(::chown(slave_.c_str(), 0, dialoutGid_), 0);
        ASSERT_EQ(::chmod(slave_.c_str(), 0660), 0);

        // `mkdtemp` replaces the X's in `pattern` in place and creates the folder with mode 0700.
        char pattern[] = "/tmp/kelvara-perm-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Widened to 0755 so that "nobody" in the child can walk into the tree and follow its
        // links.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        // The USB device folder holds the attribute files, and its interface subfolder holds
        // `ttyUSB0`. The class entry's `device` link points back at that interface.
        const fs::path usbDevice = root_ / "sys/devices/pci0000:00/usb1/1-1";
        const fs::path port = usbDevice / "1-1:1.0/ttyUSB0";
        fs::create_directories(port);
        Write(usbDevice / "product", "KM7240 A");
        Write(usbDevice / "busnum", "1");
        Write(usbDevice / "devpath", "1");
        Write(usbDevice / "bNumInterfaces", " 1");
        Write(usbDevice / "idVendor", "0403");
        Write(usbDevice / "idProduct", "6001");
        Write(usbDevice / "1-1:1.0/bInterfaceNumber", "00");
        fs::create_directories(root_ / "sys/class/tty/ttyUSB0");
        fs::create_directory_symlink(port, root_ / "sys/class/tty/ttyUSB0/device");
        fs::create_directories(root_ / "dev");
        // The driver opens `dev/ttyUSB0` under the fake root, and that link leads to the
        // root:dialout 0660 pty node.
        fs::create_symlink(slave_, root_ / "dev/ttyUSB0");
    }

    void TearDown() override {
        if (master_ >= 0) ::close(master_);
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // A newline is added after each value, as sysfs attribute files end with one.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

    group* dialout_ = nullptr;
    passwd* nobody_ = nullptr;
    gid_t dialoutGid_ = 0;
    uid_t nobodyUid_ = 0;
    gid_t nobodyGid_ = 0;
    int master_ = -1;
    std::string slave_;
    fs::path root_;
};

TEST_F(TtyPermissionTest, UnreadableBoardTtyIsExplainedOncePerRun) {
    // Root may open it: nothing to explain.
    EXPECT_FALSE(ProbeTtyAccess(slave_, "KM7240 A").has_value());

    // The child reports through a pipe because expectations that fail in a forked process never
    // reach the parent's test result.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        auto say = [&](const std::string& text) { (void)!::write(pipeFds[1], text.data(), text.size()); };
        // This order is needed: supplementary groups and the gid can only be changed while still
        // root, and `setuid` gives that up.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGid_) != 0 || ::setuid(nobodyUid_) != 0) {
            say("cannot-drop\n");
            ::_exit(0);
        }
        // `hints` counts every observed message that mentions "permission denied", and `first`
        // keeps the text of the first one.
        int hints = 0;
        std::string first;
        DiagLog::SetDirectory((root_ / "state").string());   // not writable for nobody: the observer still sees all
        DiagLog::SetObserver([&](const DiagMessage& m) {
            if (m.text.find("permission denied") == std::string::npos) return;
            if (hints++ == 0) first = m.text;
        });
        // The driver is pointed at the fake tree, and `directUsb = false` keeps the open on the
        // kernel-tty path.
        SystemDriverOptions options;
        options.sysfsRoot = (root_ / "sys").string();
        options.devRoot = (root_ / "dev").string();
        options.portsDirectory = (root_ / "ports").string();
        options.directUsb = false;
        auto driver = MakeSystemDriver(options);
        int statuses = 0;
        // Three attempts stand for three monitor polls. The test expects three failures but only
        // one hint.
        for (int attempt = 0; attempt < 3; ++attempt) {
            FtHandle handle = 0;
            if (driver->Open("KM7240 A", 0, kOpenByDescription, &handle) != kFtOk) ++statuses;
        }
        DiagLog::SetObserver(nullptr);
        // The second take right after must return nothing, because the pending hints are handed
        // over only once.
        const auto pending = TakeReportedPermissionHints();
        say("pending-for-window=" + std::to_string(pending.size()) + "\n");
        say("pending-after-take=" + std::to_string(TakeReportedPermissionHints().size()) + "\n");
        say("failed-opens=" + std::to_string(statuses) + "\nhints=" + std::to_string(hints) + "\n" + first + "\n");
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    pollfd p{pipeFds[0], POLLIN, 0};
    // Each wait lasts up to 20 s. End of file arrives once the child exits, but only because the
    // parent closed its own write end first.
    while (::poll(&p, 1, 20000) > 0) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the exact "cannot-drop" report skips. Any other report, even an empty one, is checked
    // below.
    if (report == "cannot-drop\n") GTEST_SKIP() << "cannot become nobody here (no CAP_SETUID in this sandbox)";

    EXPECT_NE(report.find("failed-opens=3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("hints=1\n"), std::string::npos) << report;   // three failed opens, one message
    EXPECT_NE(report.find("pending-for-window=1\n"), std::string::npos) << report;  // also kept for the debug page
    EXPECT_NE(report.find("pending-after-take=0\n"), std::string::npos) << report;  // and handed over once
    // The hint names the linked path under the fake `dev` folder, not the pty's own name.
    EXPECT_NE(report.find("\"KM7240 A\" is attached as " + (root_ / "dev/ttyUSB0").string()), std::string::npos) << report;
    EXPECT_NE(report.find("user nobody"), std::string::npos) << report;
    EXPECT_NE(report.find("sudo usermod -aG dialout $USER"), std::string::npos) << report;
}

}  // namespace
}  // namespace kelvara
