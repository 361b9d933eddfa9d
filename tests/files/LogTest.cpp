#include "files/Log.h"
#include "files/LogBackup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Each test works in a folder of its own, which is also the current directory while it runs
// (a relative name refers to the process's current directory).
class LogFolder : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("kelvara-log-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    fs::path previous_;
};

TEST_F(LogFolder, EmptyNameWritesEventLogInTheCurrentFolder) {
    {
        Log log("");
        EXPECT_EQ(log.FileName(), "EventLog.log");
        EXPECT_TRUE(log.IsOpen());
        log.WriteLine("first");
        EXPECT_TRUE(log.Good());
        EXPECT_EQ(log.Error(), "");
    }
    EXPECT_EQ(ReadAll(dir_ / "EventLog.log"), "first\r\n");
}

TEST_F(LogFolder, LinesEndInCrLfAndReachTheFileAtOnce) {
    const fs::path file = dir_ / "run.ztxt";
    Log log(file.string());
    log.WriteLine("Time\tT_HOT");
    EXPECT_EQ(ReadAll(file), "Time\tT_HOT\r\n") << "the line must be on disk before the Log goes";
    log.WriteLine("");
    log.WriteLine("two\nparts");
    log.WriteLine("ÄT °C");  // UTF-8 bytes pass unchanged
    EXPECT_EQ(ReadAll(file), "Time\tT_HOT\r\n\r\ntwo\r\nparts\r\nÄT °C\r\n");
    EXPECT_TRUE(log.Good());
}

// The previous file always survives: it takes the first free backup name, and backups already
// there stay as they are.
struct BackupCase {
    const char* name;
    std::vector<const char*> existingBackups;
    const char* expectedBackup;
};

class LogBackupTest : public LogFolder, public testing::WithParamInterface<BackupCase> {};

TEST_P(LogBackupTest, PreviousFileMovesToTheFirstFreeBackupName) {
    const BackupCase& c = GetParam();
    WriteFile(c.name, "old content\r\n");
    for (const char* backup : c.existingBackups) WriteFile(backup, std::string("kept ") + backup);

    {
        Log log(c.name);
        EXPECT_TRUE(log.Good()) << log.Error();
        EXPECT_EQ(ReadAll(c.name), "") << "the new file starts empty";
        log.WriteLine("new");
    }
    EXPECT_EQ(ReadAll(c.name), "new\r\n");
    EXPECT_EQ(ReadAll(c.expectedBackup), "old content\r\n");
    for (const char* backup : c.existingBackups) EXPECT_EQ(ReadAll(backup), std::string("kept ") + backup);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogBackupTest,
    testing::Values(BackupCase{"run.ztxt", {}, "run.bak"},
                    BackupCase{"run.ztxt", {"run.bak"}, "run.1.bak"},
                    BackupCase{"run.ztxt", {"run.bak", "run.1.bak", "run.2.bak"}, "run.3.bak"},
                    BackupCase{"run.ztxt", {"run.bak", "run.2.bak"}, "run.1.bak"},
                    BackupCase{"noext", {}, "noext.bak"},
                    BackupCase{"a.b.txt", {"a.b.bak"}, "a.b.1.bak"},
                    // a file that already has the backup name is itself kept under the next one
                    BackupCase{"run.bak", {}, "run.1.bak"}));

// File systems without a no-replace rename fall back to a hard link and an unlink; the calls are
// replaced here to walk that path. Whatever fails, the old content survives and the new file is
// never opened over a name that still leads to it.
struct FallbackCase {
    const char* what;
    int renameError;     // what the no-replace rename answers (it moves nothing)
    int linkError;       // 0: the real link()
    int unlinkOldError;  // 0: the real unlink() of the old name
    bool opens;
    const char* errorPart;  // in Error() when the Log stays closed
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.what; }

class LogFallbackTest : public LogFolder, public testing::WithParamInterface<FallbackCase> {};

TEST_P(LogFallbackTest, OldContentSurvivesAndTheLogOpensOnlyAfterASafeMove) {
    const FallbackCase& c = GetParam();
    SCOPED_TRACE(c.what);
    WriteFile("run.ztxt", "old content\r\n");
    WriteFile("run.bak", "older");
    const kelvara::MoveCalls real = kelvara::SystemMoveCalls();
    kelvara::MoveCalls calls{
        [&](const fs::path&, const fs::path&) { return c.renameError; },
        [&](const fs::path& from, const fs::path& to) { return c.linkError != 0 ? c.linkError : real.link(from, to); },
        [&](const fs::path& path) {
            return path == "run.ztxt" && c.unlinkOldError != 0 ? c.unlinkOldError : real.unlink(path);
        },
    };
    {
        Log log("run.ztxt", calls);
        ASSERT_EQ(log.IsOpen(), c.opens) << log.Error();
        log.WriteLine("new");
        if (!c.opens) {
            EXPECT_NE(log.Error().find(c.errorPart), std::string::npos) << log.Error();
        }
    }
    EXPECT_EQ(ReadAll("run.bak"), "older");
    if (c.opens) {
        EXPECT_EQ(ReadAll("run.1.bak"), "old content\r\n");
        EXPECT_EQ(ReadAll("run.ztxt"), "new\r\n");
        EXPECT_EQ(fs::hard_link_count("run.ztxt"), 1u);
    } else {
        EXPECT_EQ(ReadAll("run.ztxt"), "old content\r\n");
        EXPECT_FALSE(fs::exists("run.1.bak")) << "a second name of the old file stays behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogFallbackTest,
    testing::Values(FallbackCase{"file system without renameat2", EINVAL, 0, 0, true, ""},
                    FallbackCase{"kernel without renameat2", ENOSYS, 0, 0, true, ""},
                    FallbackCase{"old name cannot be removed", EINVAL, 0, EBUSY, false, "cannot be removed"},
                    FallbackCase{"no hard links either", EINVAL, EPERM, 0, false, "no move is safe"},
                    FallbackCase{"no hard links either", EINVAL, EOPNOTSUPP, 0, false, "no move is safe"},
                    FallbackCase{"link refused", EINVAL, EACCES, 0, false, "Permission denied"},
                    FallbackCase{"rename refused", EACCES, 0, 0, false, "Permission denied"}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(LogFolder, AFileThatTakesTheNameAfterTheMoveIsNotOpenedOver) {
    WriteFile("run.ztxt", "old content\r\n");
    kelvara::MoveCalls calls = kelvara::SystemMoveCalls();
    const auto rename = calls.renameNoReplace;
    calls.renameNoReplace = [&](const fs::path& from, const fs::path& to) {
        const int err = rename(from, to);
        WriteFile(from, "another writer's line\r\n");  // between the move and the open
        return err;
    };
    Log log("run.ztxt", calls);
    log.WriteLine("new");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_NE(log.Error().find("another file took its name"), std::string::npos) << log.Error();
    EXPECT_EQ(ReadAll("run.ztxt"), "another writer's line\r\n");
    EXPECT_EQ(ReadAll("run.bak"), "old content\r\n");
}

TEST_F(LogFolder, MissingFoldersOfAnyDepthAreCreated) {
    for (const fs::path& relative : {fs::path("one/log.txt"), fs::path("a/b/c/log.txt")}) {
        {
            Log log(relative.string());
            log.WriteLine("x");
            EXPECT_TRUE(log.Good()) << log.Error();
        }
        EXPECT_EQ(ReadAll(dir_ / relative), "x\r\n") << relative;
    }
}

TEST_F(LogFolder, AFolderInTheWayIsReportedAndLeftAlone) {
    fs::create_directories(dir_ / "busy.txt" / "inner");
    Log log((dir_ / "busy.txt").string());
    log.WriteLine("lost");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Good());
    EXPECT_NE(log.Error().find("folder"), std::string::npos) << log.Error();
    EXPECT_TRUE(fs::is_directory(dir_ / "busy.txt" / "inner"));
    EXPECT_FALSE(fs::exists(dir_ / "busy.bak"));
}

TEST_F(LogFolder, AFileWhereAFolderShouldBeLeavesTheLogClosed) {
    WriteFile(dir_ / "plain", "not a folder");
    Log log((dir_ / "plain" / "log.txt").string());
    log.WriteLine("lost");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Good());
    EXPECT_FALSE(log.Error().empty());
    EXPECT_EQ(ReadAll(dir_ / "plain"), "not a folder");
}

TEST(LogWrite, AFailedWriteIsReportedAndLaterLinesAreDropped) {
    // /dev/full accepts the open and refuses every byte; a device is written in place, not moved.
    Log log("/dev/full");
    ASSERT_TRUE(log.IsOpen());
    EXPECT_TRUE(log.Good());
    log.WriteLine("does not fit");
    EXPECT_TRUE(log.IsOpen());
    EXPECT_FALSE(log.Good());
    EXPECT_NE(log.Error().find("/dev/full"), std::string::npos) << log.Error();
    const std::string firstError = log.Error();
    log.WriteLine("later");
    EXPECT_EQ(log.Error(), firstError) << "the first failure is the one reported";
    EXPECT_TRUE(fs::exists("/dev/full"));
}

// Runs in a child process, so the limit does not reach the test runner. Exit code 0: the first
// line was written, the second failed and was reported, the file stayed open.
[[noreturn]] void WriteUnderASizeLimitOfTenBytes(const fs::path& file) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 10;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Log log(file.string());
    log.WriteLine("12345");  // 7 bytes: fits
    const bool firstGood = log.Good();
    log.WriteLine("67890");  // would reach 14 bytes
    log.WriteLine("x");
    std::_Exit(firstGood && !log.Good() && log.IsOpen() ? 0 : 1);
}

TEST_F(LogFolder, AWriteThatHitsTheFileSizeLimitStopsTheLog) {
    const fs::path file = dir_ / "limited.txt";
    EXPECT_EXIT(WriteUnderASizeLimitOfTenBytes(file), testing::ExitedWithCode(0), "");
    const std::string content = ReadAll(file);
    EXPECT_EQ(content.substr(0, 7), "12345\r\n");
    EXPECT_LE(content.size(), 10u);
}

TEST(BackupName, ReplacesOrAppendsTheExtension) {
    EXPECT_EQ(kelvara::BackupName("dir/run.ztxt", 0), fs::path("dir/run.bak"));
    EXPECT_EQ(kelvara::BackupName("dir/run.ztxt", 7), fs::path("dir/run.7.bak"));
    EXPECT_EQ(kelvara::BackupName("dir.d/noext", 0), fs::path("dir.d/noext.bak"));
}

}  // namespace
