// The continuous recording over a real telemetry feed and real files: every line a row, in order,
// byte for byte the snapshot log's format; errors stop it with a reason and keep what was written.
#include "measure/ContinuousRecorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace kelvara::measure {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using TempFolder = test::TempDir;  // the shared one of tests/support

// Each test publishes TelemetrySnapshot values on a TelemetryFeed, lets a ContinuousRecorder write
// them to a file, then reads the file back and checks it against the recorder's RecordingStatus.
// The recorder must be started before the lines it should record are published, and stopped or
// waited on before the file and status are read. ReadLines splits the file on CR LF and tags a
// last piece that lacks CR LF, so a torn final row shows up. Line builds snapshots that differ by
// their time, and WithoutClock drops the PC-clock field so rows can be compared with
// TelemetryLogRow.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = all.str(), line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// THot moves with the time, so each row differs: time 100 gives 21.0 C.
TelemetrySnapshot Line(std::uint32_t time) {
    TelemetrySnapshot s;
    s.Time = time;
    s.THot = 20.0f + time * 0.01f;
    s.TelemetryMask = 0x87FF;
    return s;
}

// The row without its SysTime field (the PC clock differs from run to run).
std::string WithoutClock(const std::string& row) { return row.substr(row.find('\t') + 1); }

TEST(ContinuousRecorder, EveryLineFromTheReadThreadBecomesARowInOrder) {
    TempFolder folder;
    TelemetryFeed feed;
    feed.Publish(Line(7777));  // before the recording: not in it
    ContinuousRecorder recorder(feed);
    const fs::path file = folder.path() / "run.ztxt";
    std::string error;
    ASSERT_TRUE(recorder.Start({file.string(), RowSelection::All(), {',', ':'}}, &error)) << error;
    EXPECT_TRUE(recorder.Status().recording);

    // 2000 lines are published from another thread, as the read thread does, and the join makes
    // sure all of them are published before Stop.
    constexpr std::uint32_t kLines = 2000;
    std::thread readThread([&] {
        for (std::uint32_t i = 0; i < kLines; ++i) feed.Publish(Line(i));
    });
    readThread.join();
    recorder.Stop();

    const RecordingStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    EXPECT_TRUE(status.error.empty()) << status.error;
    EXPECT_EQ(status.linesSeen, kLines);
    EXPECT_EQ(status.firstLine, 2u);
    EXPECT_EQ(status.lastLine, kLines + 1);
    EXPECT_EQ(status.rowsWritten, kLines);
    EXPECT_EQ(status.bytesWritten, fs::file_size(file));

    const std::vector<std::string> lines = ReadLines(file);
    // One header line plus one row per published line.
    ASSERT_EQ(lines.size(), kLines + 1);
    EXPECT_EQ(lines[0], TelemetryLogHeader());
    for (std::uint32_t i = 0; i < kLines; ++i) {
        ASSERT_EQ(WithoutClock(lines[i + 1]), WithoutClock(TelemetryLogRow(Line(i), {}, {',', ':'}))) << i;
    }
    // hh:nn:ss.zzz with the chosen time separator
    EXPECT_EQ(lines[1].find('\t'), 12u);
    // The 12-character time field has the ':' time separator chosen at Start at index 2.
    EXPECT_EQ(lines[1][2], ':');
}

TEST(ContinuousRecorder, EveryNthLineAndANewFileOnEachStart) {
    TempFolder folder;
    TelemetryFeed feed;
    ContinuousRecorder recorder(feed);
    std::string error;
    const fs::path first = folder.path() / "a.ztxt", second = folder.path() / "b.ztxt";
    ASSERT_TRUE(recorder.Start({first.string(), RowSelection::Nth(3), {}}, &error)) << error;
    for (std::uint32_t i = 0; i < 10; ++i) feed.Publish(Line(i));
    // Starting again without Stop switches to a new file; the first one keeps the rows it already
    // has.
    ASSERT_TRUE(recorder.Start({second.string(), RowSelection::All(), {}}, &error)) << error;
    feed.Publish(Line(100));
    recorder.Stop();
    feed.Publish(Line(101));  // after the stop: nowhere

    const auto a = ReadLines(first), b = ReadLines(second);
    ASSERT_EQ(a.size(), 5u);
    // The field after the clock is the snapshot's Time, followed by its tab.
    EXPECT_EQ(a[1].substr(a[1].find('\t') + 1, 2), "0\t");
    EXPECT_EQ(a[2].substr(a[2].find('\t') + 1, 2), "3\t");
    EXPECT_EQ(a[4].substr(a[4].find('\t') + 1, 2), "9\t");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1].substr(b[1].find('\t') + 1, 4), "100\t");
}

TEST(ContinuousRecorder, AFileThatCannotBeMadeIsRefusedWithItsReason) {
    TempFolder folder;
    TelemetryFeed feed;
    ContinuousRecorder recorder(feed);
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {(folder.path() / "missing" / "run.ztxt").string(), "cannot be created"},
        {"/dev/full", "the disk is full"},
    };
    // The same recorder is reused, so each refusal must also leave it not recording. /dev/full
    // opens fine but refuses every write, which gives the disk-full reason.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(recorder.Start({c.path, RowSelection::All(), {}}, &error)) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_FALSE(recorder.Status().recording);
    }
}

TEST(ContinuousRecorder, ARemovedFolderStopsTheRecordingWithAMessage) {
    TempFolder folder;
    TelemetryFeed feed;
    ContinuousRecorder recorder(feed);
    const fs::path sub = folder.path() / "runs";
    fs::create_directories(sub);
    std::string error;
    ASSERT_TRUE(recorder.Start({(sub / "run.ztxt").string(), RowSelection::All(), {}}, &error)) << error;
    feed.Publish(Line(1));
    fs::remove_all(sub);
    // The writer looks once a second; lines keep coming meanwhile.
    for (int i = 0; i < 3000 && !recorder.WaitUntilStopped(1ms); ++i) feed.Publish(Line(2));
    ASSERT_TRUE(recorder.WaitUntilStopped(10s));
    const RecordingStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    EXPECT_NE(status.error.find("removed"), std::string::npos) << status.error;
    EXPECT_GE(status.rowsWritten, 1u);
}

// A disk that fills up while recording (the file size limit gives the same refusal of the write,
// with part of a row taken first): the recording stops with the reason and the file ends with the
// last whole row.
TEST(ContinuousRecorder, AWriteRefusedMidwayStopsTheRecordingAndLeavesWholeRows) {
    TempFolder folder;
    const fs::path file = folder.path() / "run.ztxt";
    TelemetryFeed feed;
    ContinuousRecorder recorder(feed);
    std::string error;
    ASSERT_TRUE(recorder.Start({file.string(), RowSelection::All(), {}}, &error)) << error;

    // With SIGXFSZ ignored, a write past the size limit fails instead of killing the test process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // A 4000-byte limit is reached after a few dozen rows, far fewer than the 10000 the loop may
    // publish.
    small.rlim_cur = 4000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::uint32_t next = 0;
    for (; next < 10000 && !recorder.WaitUntilStopped(std::chrono::milliseconds(0)); ++next) {
        feed.Publish(Line(next));
        // A pause every 20 lines lets the writer catch up, so the limit is hit while lines are
        // still arriving.
        if (next % 20 == 19) recorder.WaitUntilStopped(5ms);
    }
    const bool stopped = recorder.WaitUntilStopped(10s);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(stopped);

    const RecordingStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    EXPECT_NE(status.error.find("cannot be written"), std::string::npos) << status.error;
    EXPECT_EQ(fs::file_size(file), status.bytesWritten);
    const std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(lines.size(), status.rowsWritten + 1);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(WithoutClock(lines[i]), WithoutClock(TelemetryLogRow(Line(std::uint32_t(i - 1)), {}, {}))) << i;
    // Fewer rows than published lines shows that writing stopped at the refusal.
    EXPECT_LT(status.rowsWritten, next);
}

TEST(ContinuousRecorder, AnExistingFileIsKeptAsBackup) {
    TempFolder folder;
    const fs::path file = folder.path() / "run.ztxt";
    folder.Write("run.ztxt", "old\r\n");
    TelemetryFeed feed;
    ContinuousRecorder recorder(feed);
    std::string error;
    ASSERT_TRUE(recorder.Start({file.string(), RowSelection::All(), {}}, &error)) << error;
    recorder.Stop();
    // The earlier file is kept under the same name with .bak as its extension, and the new file
    // holds only the header.
    EXPECT_EQ(ReadLines(folder.path() / "run.bak"), std::vector<std::string>{"old"});
    EXPECT_EQ(ReadLines(file), std::vector<std::string>{TelemetryLogHeader()});
}

}  // namespace
}  // namespace kelvara::measure
