// results.csv and points.csv on disk: created with their headers, every line readable as soon as
// it was added, earlier files kept, failures reported with the system's reason and nothing earlier
// lost.
#include "measure/ResultFiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SyntheticRun.h"
#include "measure/CsvFiles.h"

namespace kelvara::measure {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Gives each test its own empty folder and a four-point synthetic run to write. The folder is
// named from the process id and the test name, so concurrent test processes and leftovers do not
// collide.
class ResultFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("kelvara-results-" + std::to_string(::getpid()) + "-" + info->name());
        // Clears whatever an earlier run with the same pid and test name may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    // Tests that need more rows replace this run.
    SweepRun run_ = synthetic::ToRun(synthetic::Steady(synthetic::Module{}, synthetic::Currents(4, 1.2)));
};

TEST_F(ResultFolder, EachLineIsInTheFileAsSoonAsItIsAdded) {
    // Open must create the missing a/ and b/ before it creates the files.
    const fs::path out = dir_ / "a" / "b";  // missing parents too
    ResultFiles files;
    ASSERT_TRUE(files.Open(out.string())) << files.Error();
    // Right after Open, both files already hold their header and a newline.
    EXPECT_EQ(ReadAll(out / "results.csv"), ResultsCsvHeader() + "\n");
    EXPECT_EQ(ReadAll(out / "points.csv"), PointsCsvHeader() + "\n");

    std::string points = PointsCsvHeader() + "\n";
    for (std::size_t i = 0; i < run_.points.size(); ++i) {
        ASSERT_TRUE(files.AddPoint(1, run_, i)) << files.Error();
        points += PointsCsvRow(1, run_, i) + "\n";
        // The file is read while the writer still holds it open, so each added row must already be
        // on disk and not waiting in a buffer.
        EXPECT_EQ(ReadAll(out / "points.csv"), points) << "after point " << i;  // still open
    }
    const RunResults results = AnalyzeRun(run_);
    ASSERT_TRUE(files.AddResults(1, run_, results)) << files.Error();
    EXPECT_EQ(ReadAll(out / "results.csv"), ResultsCsvHeader() + "\n" + ResultsCsvRow(1, run_, results) + "\n");

    // Close must leave no error. Adding after Close is refused and leaves the file as it was.
    files.Close();
    EXPECT_TRUE(files.Error().empty()) << files.Error();
    EXPECT_FALSE(files.AddPoint(1, run_, 0));
    EXPECT_EQ(ReadAll(out / "points.csv"), points);
}

TEST_F(ResultFolder, EarlierFilesAreKeptAsNumberedBackups) {
    // Each temporary ofstream is flushed and closed at the end of its statement, so these files
    // are complete before Open runs.
    std::ofstream(dir_ / "results.csv") << "first results\n";
    std::ofstream(dir_ / "points.csv") << "first points\n";
    std::ofstream(dir_ / "results.bak") << "older results\n";
    ResultFiles files;
    ASSERT_TRUE(files.Open(dir_.string())) << files.Error();
    EXPECT_EQ(ReadAll(dir_ / "results.csv"), ResultsCsvHeader() + "\n");
    EXPECT_EQ(ReadAll(dir_ / "points.csv"), PointsCsvHeader() + "\n");
    // results.bak is already taken, so the earlier results.csv moves to results.1.bak and the
    // older backup stays as it was.
    EXPECT_EQ(ReadAll(dir_ / "results.1.bak"), "first results\n");
    EXPECT_EQ(ReadAll(dir_ / "results.bak"), "older results\n");
    // No points.bak is in the way, so the plain backup name is used.
    EXPECT_EQ(ReadAll(dir_ / "points.bak"), "first points\n");
}

TEST_F(ResultFolder, ALinkAtAFileNameIsNotWrittenThrough) {
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "keep.csv") << "not ours\n";
    // results.csv is a symbolic link to a file outside the names the writer creates.
    fs::create_symlink(dir_ / "elsewhere" / "keep.csv", dir_ / "results.csv");
    ResultFiles files;
    ASSERT_TRUE(files.Open(dir_.string())) << files.Error();
    ASSERT_TRUE(files.AddResults(1, run_, AnalyzeRun(run_))) << files.Error();
    files.Close();
    EXPECT_EQ(ReadAll(dir_ / "elsewhere" / "keep.csv"), "not ours\n");
    // The link is replaced by a regular file, and the link's target keeps its text.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir_ / "results.csv")));
    EXPECT_EQ(ReadAll(dir_ / "results.csv"), ResultsCsvHeader() + "\n" + ResultsCsvRow(1, run_, AnalyzeRun(run_)) + "\n");
}

TEST_F(ResultFolder, AFolderThatCannotBeMadeIsReportedWithTheReason) {
    // A plain file stands where a folder is needed, so creating the folder under it fails with
    // ENOTDIR.
    std::ofstream(dir_ / "plain-file") << "x";
    ResultFiles files;
    const std::string folder = (dir_ / "plain-file" / "out").string();
    EXPECT_FALSE(files.Open(folder));
    // The message must name the folder and carry the system's text for the error.
    EXPECT_NE(files.Error().find(folder), std::string::npos) << files.Error();
    EXPECT_NE(files.Error().find("Not a directory"), std::string::npos) << files.Error();
    // After a failed Open, every add is refused.
    EXPECT_FALSE(files.AddPoint(1, run_, 0));
    EXPECT_FALSE(files.AddResults(1, run_, AnalyzeRun(run_)));
}

TEST_F(ResultFolder, AFileThatCannotBeCreatedIsReportedWithTheReason) {
    // A folder named points.csv stops the file from being created. This message uses the writer's
    // own wording, "is a folder", not a system text.
    fs::create_directories(dir_ / "points.csv");  // a folder where the file should go
    ResultFiles files;
    EXPECT_FALSE(files.Open(dir_.string()));
    EXPECT_NE(files.Error().find((dir_ / "points.csv").string()), std::string::npos) << files.Error();
    EXPECT_NE(files.Error().find("is a folder"), std::string::npos) << files.Error();
}

TEST_F(ResultFolder, AReadOnlyFolderIsReported) {
    // Root is not held back by permission bits, so the failure could not be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to any folder";
    // Read and enter only, so no file can be created inside the folder.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    ResultFiles files;
    EXPECT_FALSE(files.Open(dir_.string()));
    EXPECT_NE(files.Error().find("Permission denied"), std::string::npos) << files.Error();
    // Puts the permissions back so TearDown can remove the folder. EXPECT failures above do not
    // return early, so this line always runs.
    fs::permissions(dir_, fs::perms::owner_all);
}

// Runs in a child process, so that the limit does not reach the test runner. The headers fit
// under the limit, the points fill it up; exit code 0 when the first points were written and a
// later one failed with the system's reason.
[[noreturn]] void AddPointsUnderASizeLimit(const fs::path& folder, const SweepRun& run, rlim_t bytes) {
    // Without this, going past RLIMIT_FSIZE sends SIGXFSZ and kills the process. With the signal
    // ignored, the write fails with EFBIG, "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // Sets both the soft and the hard limit to the byte count, capping how large any file this
    // process writes can grow.
    limit.rlim_cur = limit.rlim_max = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ResultFiles files;
    // Open and the first point must both succeed, since the headers and that row fit under the
    // limit.
    bool ok = files.Open(folder.string()) && files.AddPoint(1, run, 0);
    bool failed = false;
    // Adds points until one fails, and stops there.
    for (std::size_t i = 1; i < run.points.size() && !failed; ++i) failed = !files.AddPoint(1, run, i);
    ok = ok && failed && files.Error().find("File too large") != std::string::npos &&
         files.Error().find("points.csv") != std::string::npos;
    // _Exit ends the child without running destructors, so ResultFiles gets no chance to flush or
    // close. The parent then sees exactly what each add had already written.
    std::_Exit(ok ? 0 : 1);
}

TEST_F(ResultFolder, AWriteThatFailsKeepsEveryEarlierLineAndNoHalfLine) {
    run_ = synthetic::ToRun(synthetic::Steady(synthetic::Module{}, synthetic::Currents(20, 1.8)));
    // The limit falls in the middle of the first point row that takes points.csv past the
    // results header's length (which must fit).
    std::string kept = PointsCsvHeader() + "\n";
    // Counts the rows appended to kept, and ends as the index of the first row that does not fit.
    std::size_t next = 0;
    while (kept.size() <= ResultsCsvHeader().size() + 1) kept += PointsCsvRow(1, run_, next++) + "\n";
    ASSERT_LT(next, run_.points.size());
    // For example, with kept at 300 bytes and a next row of 80 bytes, the limit is 340, halfway
    // through that row.
    const rlim_t limit = kept.size() + PointsCsvRow(1, run_, next).size() / 2;
    // The child's exit code carries the verdict, because its expectations would not reach this
    // process.
    EXPECT_EXIT(AddPointsUnderASizeLimit(dir_, run_, limit), ::testing::ExitedWithCode(0), "");
    // The file must hold exactly the rows that fit whole, with no partial row left behind.
    EXPECT_EQ(ReadAll(dir_ / "points.csv"), kept);
}

}  // namespace
}  // namespace kelvara::measure
