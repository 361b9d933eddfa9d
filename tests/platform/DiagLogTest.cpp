/*
 * Tests the process-wide diagnostic log: where its file lives, how Clear keeps the previous run as
 * a `.bak`, how a program name gives a separate file pair, and what the observer receives. Other
 * tests remove `XDG_STATE_HOME` and `HOME` and point `TMPDIR` at a private folder, so the log
 * falls back to `kelvara-<uid>/state` there. They check that the fallback is created with mode
 * 0700, and that folders owned by another user, writable by group or others, or replaced by a link
 * are refused with a single explanation. The directory and observer are global, so each fixture
 * resets both in TearDown.
 */
#include "platform/DiagLog.h"
#include "platform/DiagLogProgram.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvara::DiagLog;

// A file that is missing reads as an empty string, so a later `find` on it reports npos rather
// than throwing.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

class DiagLogFolder : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart, and `remove_all` clears what a run
        // with the same id left behind.
        dir_ = fs::temp_directory_path() / ("kelvara-diag-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        DiagLog::SetDirectory(dir_.string());
    }
    void TearDown() override {
        // The empty directory returns the log to its default location, which the fallback tests
        // below rely on.
        DiagLog::SetDirectory({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// The expected formats are "text = value" from `SendValue` and "kind N: text" from `SendKind`.
TEST_F(DiagLogFolder, ClearStartsANewFileAndKeepsThePreviousRunAsBackup) {
    DiagLog::Send("previous run");
    DiagLog::SendKind(27, "thread started");
    const fs::path file = DiagLog::FilePath();
    ASSERT_EQ(file.parent_path(), dir_);
    ASSERT_NE(ReadAll(file).find("previous run"), std::string::npos);

    DiagLog::Clear();
    DiagLog::SendValue("this run", 42LL);

    const std::string current = ReadAll(file);
    EXPECT_EQ(current.find("previous run"), std::string::npos);
    EXPECT_NE(current.find("this run = 42"), std::string::npos);

    const std::string backup = ReadAll(dir_ / "kelvara.log.bak");
    EXPECT_NE(backup.find("previous run"), std::string::npos);
    EXPECT_NE(backup.find("kind 27: thread started"), std::string::npos);
}

// Clear under the program name must rotate only `kelvara-cli.log`. The window's file must keep its
// line and get no `.bak`.
TEST_F(DiagLogFolder, AProgramNameKeepsItsOwnFileAndBackupBesideTheWindows) {
    DiagLog::Send("window line");
    kelvara::SetDiagLogProgramName("kelvara-cli");
    DiagLog::Send("cli run one");
    DiagLog::Clear();
    DiagLog::Send("cli run two");
    kelvara::SetDiagLogProgramName({});

    EXPECT_EQ(fs::path(DiagLog::FilePath()).filename(), "kelvara.log");
    const std::string window = ReadAll(dir_ / "kelvara.log");
    EXPECT_NE(window.find("window line"), std::string::npos);
    EXPECT_EQ(window.find("cli run"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "kelvara.log.bak")) << "the CLI's Clear rotated the window's file";
    EXPECT_NE(ReadAll(dir_ / "kelvara-cli.log").find("cli run two"), std::string::npos);
    EXPECT_NE(ReadAll(dir_ / "kelvara-cli.log.bak").find("cli run one"), std::string::npos);
}

// `SendValue` with `true` is expected to store "True" and set `hasValue`. After the observer is
// cleared, nothing more is delivered.
TEST_F(DiagLogFolder, ObserverSeesEveryMessageWithItsKindAndValue) {
    std::vector<kelvara::DiagMessage> seen;
    DiagLog::SetObserver([&](const kelvara::DiagMessage& m) { seen.push_back(m); });
    DiagLog::Send("plain");
    DiagLog::SendValue("flag", true);
    DiagLog::SendKind(45, "link monitor stopped");
    DiagLog::SetObserver(nullptr);
    DiagLog::Send("not seen");

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "plain");
    EXPECT_FALSE(seen[0].hasValue);
    EXPECT_EQ(seen[1].value, "True");
    EXPECT_TRUE(seen[1].hasValue);
    EXPECT_EQ(seen[2].kind, 45);
}

// Without XDG_STATE_HOME and HOME the log goes below the temporary folder (TMPDIR points it at a
// folder of the test's own), where another user may have made the folders first.
class DiagLogSharedFallback : public testing::Test {
public:
    // Variables that were unset are saved as nullopt, so TearDown can unset them again instead of
    // setting them empty.
    void SetUp() override {
        for (const char* name : {"XDG_STATE_HOME", "HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        // `mkdtemp` writes the chosen name into the string's own buffer through `data()`.
        std::string pattern = (fs::temp_directory_path() / "kelvara-diagtmp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        tmp_ = pattern;
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("HOME");
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        // The fallback path the log is expected to use: `TMPDIR/kelvara-<uid>/state`.
        userFolder_ = tmp_ / ("kelvara-" + std::to_string(::getuid()));
        stateFolder_ = userFolder_ / "state";
        // Resetting the directory makes the log resolve its location again from the changed
        // environment. The observer records each text for `Count`.
        DiagLog::SetDirectory({});
        DiagLog::SetObserver([this](const kelvara::DiagMessage& m) { seen_.push_back(m.text); });
    }
    void TearDown() override {
        DiagLog::SetObserver(nullptr);
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
        DiagLog::SetDirectory({});
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    // Someone else's: chown needs root, which the suite has where it runs as root.
    void GiveToNobody(const fs::path& path) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and a nobody user";
        // `lchown` changes the path itself and does not follow it if it is a link.
        ASSERT_EQ(::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // Counts how many observed messages contain `part`, not how many times it occurs in total.
    int Count(const std::string& part) const {
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                              [&](const std::string& t) { return t.find(part) != std::string::npos; }));
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    fs::path tmp_, userFolder_, stateFolder_;
    std::vector<std::string> seen_;
};

// Both folder levels must be created with mode 0700 and belong to the effective user, with no
// "diagnostic log off" message.
TEST_F(DiagLogSharedFallback, AFreeFallbackIsMadePrivateAndUsed) {
    DiagLog::Send("no home folder");
    EXPECT_EQ(fs::path(DiagLog::FilePath()), stateFolder_ / "kelvara.log");
    EXPECT_NE(ReadAll(stateFolder_ / "kelvara.log").find("no home folder"), std::string::npos);
    for (const fs::path& level : {userFolder_, stateFolder_}) {
        // `lstat` reports a link as a link, not as the folder it points to.
        struct stat st {};
        ASSERT_EQ(::lstat(level.c_str(), &st), 0) << level;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << level;
        EXPECT_EQ(st.st_uid, ::geteuid()) << level;
    }
    EXPECT_EQ(Count("diagnostic log off"), 0);
}

// Each case prepares the folders the way another user (or a careless one) could have left them;
// the log then writes nothing there, says why once, and every message still reaches the observer.
struct UntrustedCase {
    const char* what;
    void (*prepare)(DiagLogSharedFallback&);
    const char* why;
};

// Lets gtest print the case's description instead of the raw bytes of the struct.
void PrintTo(const UntrustedCase& c, std::ostream* out) { *out << c.what; }

class DiagLogUntrustedFallback : public DiagLogSharedFallback, public testing::WithParamInterface<UntrustedCase> {
public:
    // The folder has mode 0700 but belongs to "nobody", so only the owner check can refuse it.
    static void ForeignUserFolder(DiagLogSharedFallback& t) {
        fs::create_directory(t.userFolder_);
        fs::permissions(t.userFolder_, fs::perms::owner_all);
        t.GiveToNobody(t.userFolder_);
    }
    // The user folder is in order. The state folder belongs to "nobody" and is open to others.
    static void ForeignStateFolder(DiagLogSharedFallback& t) {
        fs::create_directory(t.userFolder_);
        fs::permissions(t.userFolder_, fs::perms::owner_all);
        fs::create_directory(t.stateFolder_);
        fs::permissions(t.stateFolder_, fs::perms::owner_all | fs::perms::others_all);
        t.GiveToNobody(t.stateFolder_);
    }
    static void WorldWritableUserFolder(DiagLogSharedFallback& t) {
        fs::create_directory(t.userFolder_);
        fs::permissions(t.userFolder_, fs::perms::all);
    }
    static void GroupWritableStateFolder(DiagLogSharedFallback& t) {
        fs::create_directory(t.userFolder_);
        fs::permissions(t.userFolder_, fs::perms::owner_all);
        fs::create_directory(t.stateFolder_);
        fs::permissions(t.stateFolder_, fs::perms::owner_all | fs::perms::group_all);
    }
    // The link leads to a 0700 folder that the test's own user owns, yet it must still be refused
    // for being a link.
    static void LinkToAFolderOfOurs(DiagLogSharedFallback& t) {
        fs::create_directory(t.tmp_ / "elsewhere");
        fs::permissions(t.tmp_ / "elsewhere", fs::perms::owner_all);
        fs::create_directory_symlink(t.tmp_ / "elsewhere", t.userFolder_);
    }
};

TEST_P(DiagLogUntrustedFallback, NothingIsWrittenAndOneMessageSaysWhy) {
    const UntrustedCase& c = GetParam();
    c.prepare(*this);
    // Returns when `GiveToNobody` skipped, because the skip inside it did not end this test.
    if (IsSkipped()) return;
    DiagLog::Send("first");
    DiagLog::Send("second");

    // Two messages are sent but the refusal must be explained once, and both messages must still
    // reach the observer.
    EXPECT_EQ(Count("diagnostic log off"), 1) << testing::PrintToString(seen_);
    EXPECT_EQ(Count(c.why), 1) << testing::PrintToString(seen_);
    EXPECT_EQ(Count("first"), 1);
    EXPECT_EQ(Count("second"), 1);
    // No `kelvara.log` may exist anywhere under the temporary folder.
    for (const auto& item : fs::recursive_directory_iterator(tmp_))
        EXPECT_NE(item.path().filename(), "kelvara.log") << item.path();
}

// The `why` strings are the parts of the refusal message each case must contain, such as the mode
// in octal.
INSTANTIATE_TEST_SUITE_P(
    Table, DiagLogUntrustedFallback,
    testing::Values(
        UntrustedCase{"another user's folder", &DiagLogUntrustedFallback::ForeignUserFolder, "belongs to user"},
        UntrustedCase{"another user's state folder, open to all", &DiagLogUntrustedFallback::ForeignStateFolder,
                      "belongs to user"},
        UntrustedCase{"world-writable folder", &DiagLogUntrustedFallback::WorldWritableUserFolder,
                      "is writable by its group or by others (mode 0777)"},
        UntrustedCase{"group-writable state folder", &DiagLogUntrustedFallback::GroupWritableStateFolder,
                      "(mode 0770)"},
        UntrustedCase{"a link where the folder should be", &DiagLogUntrustedFallback::LinkToAFolderOfOurs,
                      "is a symbolic link"}),
    [](const testing::TestParamInfo<UntrustedCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
