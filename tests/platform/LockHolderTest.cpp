/*
 * Checks how the process holding a flock on a file is found and named, and the board claims built
 * on that. The parsing tests feed text laid out like Linux /proc/locks lines and NUL-separated
 * command lines, so they need no real lock. The last two tests take real locks in /tmp: one shows
 * this process as the holder, and the other shows a second claim on the same key is refused, with
 * the holder's description, until the first claim is released.
 */
#include "platform/LockHolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/BoardClaim.h"

namespace kelvara {
namespace {

// Only the last line matches kind FLOCK, device 00:17 and inode 12 without being a waiter marked
// "->". The 4444 waiter on the same file must be skipped, and the 4242 line shows the minor field
// is read as hex, so "1a" matches 0x1a.
TEST(LockHolder, FindsTheFlockOfOneFileAmongOthers) {
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 700 00:17:12 0 EOF\n"        // another kind of lock on the file
        "2: FLOCK  ADVISORY  WRITE 4242 00:1a:12 0 EOF\n"       // another device
        "3: FLOCK  ADVISORY  WRITE 4343 00:17:13 0 EOF\n"       // another inode
        "3: -> FLOCK  ADVISORY  WRITE 4444 00:17:12 0 EOF\n"    // a waiter, not the holder
        "4: FLOCK  ADVISORY  WRITE 4545 00:17:12 0 EOF\n";
    EXPECT_EQ(FlockHolderIn(locks, 0, 0x17, 12), 4545);
    EXPECT_EQ(FlockHolderIn(locks, 0, 0x1a, 12), 4242);
    EXPECT_EQ(FlockHolderIn(locks, 0, 0x17, 99), std::nullopt);
    // Unreadable lines and a cut-off FLOCK line give no holder rather than an error.
    EXPECT_EQ(FlockHolderIn("garbage\n4: FLOCK x\n", 0, 0x17, 12), std::nullopt);
}

TEST(LockHolder, NamesTheProgramByItsFileNameAndCommand) {
    using namespace std::string_literals;
    struct Case {
        std::string cmdline;
        std::string expected;
    };
    // The s suffix keeps the embedded NULs; built from a plain char pointer, each string would end
    // at its first NUL.
    const Case cases[] = {
        {"/usr/bin/kelvara-cli\0campaign\0plan.json\0"s, "kelvara-cli campaign (process 7)"},
        {"kelvara\0--geometry\0"s, "kelvara (process 7)"},  // an option is not a command
        {""s, "process 7"},
        {"/tmp/evil\x1b[2J\0"s, "evil?[2J (process 7)"},  // no control characters echoed
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramFromCmdline(c.cmdline, 7), c.expected) << c.expected;
}

TEST(LockHolder, SeesThisProcessHoldingALock) {
    char path[] = "/tmp/kelvara-lockholder-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // Before flock the file is only open, so no holder may be found; after it, the holder must be
    // this very process.
    EXPECT_EQ(FlockHolder(path), std::nullopt);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(FlockHolder(path), ::getpid());
    EXPECT_NE(ProcessDescription(::getpid()).find("(process " + std::to_string(::getpid()) + ")"), std::string::npos);
    ::close(fd);
    ::unlink(path);
}

TEST(BoardClaim, ASecondClaimOnTheSameBoardIsRefusedNamingTheHolderUntilReleased) {
    char pattern[] = "/tmp/kelvara-claims-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/claims";
    std::string holder, error;
    BoardClaim first, second, other;
    ASSERT_TRUE(first.Take("SIM00001", &holder, &error, dir)) << error;
    // The second BoardClaim object is refused although it lives in the same process, and holder
    // then names this process.
    EXPECT_FALSE(second.Take("SIM00001", &holder, &error, dir));
    EXPECT_NE(holder.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << holder;
    EXPECT_TRUE(other.Take("SIM00002", &holder, &error, dir)) << "another board is free";
    first.Release();
    EXPECT_TRUE(second.Take("SIM00001", &holder, &error, dir)) << error;
    // A key that is no plain file name still names a file inside the folder.
    BoardClaim odd;
    // A key with a parent step and a space is still taken; the check below shows nothing landed
    // one folder up under the key's plain name.
    EXPECT_TRUE(odd.Take("../KM7240 A", &holder, &error, dir)) << error;
    EXPECT_FALSE(std::filesystem::exists(std::string(pattern) + "/KM7240 A.claim"));
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace kelvara
