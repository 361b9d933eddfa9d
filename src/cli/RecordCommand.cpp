// kelvara-cli record: continuous recording of the telemetry into a *.ztxt file, the same rows the
// console's "Record" writes. Ends after --duration, on Ctrl+C or SIGTERM, or when the file cannot
// be written (the rows written so far stay in the file). Stretches without telemetry are listed
// beside the file and make the exit status 1: a recording with holes is not a success.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/RecordArguments.h"
#include "files/DurableLineFile.h"
#include "files/LogBackup.h"
#include "measure/ContinuousRecorder.h"
#include "measure/LoadCommand.h"
#include "measure/TelemetryGaps.h"
#include "platform/DiagLog.h"

namespace kelvara::cli {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

std::string Figures(const measure::RecordingStatus& s) {
    char text[128];
    std::snprintf(text, sizeof text, "%llu rows, %.1f s, %llu bytes", static_cast<unsigned long long>(s.rowsWritten),
                  s.duration.count() / 1000.0, static_cast<unsigned long long>(s.bytesWritten));
    return text;
}

// The gaps as the Read thread finds them, handed to the command's own thread to be said.
class GapWatch {
public:
    explicit GapWatch(std::chrono::milliseconds limit) : tracker_(limit, Steady::now(), Wall::now()) {}

    void Line() {
        std::lock_guard lock(mutex_);
        if (auto gap = tracker_.Line(Steady::now(), Wall::now())) found_.push_back(*gap);
    }
    void LinkDown() {
        std::lock_guard lock(mutex_);
        tracker_.LinkDown();
    }
    void Finish() {
        std::lock_guard lock(mutex_);
        if (auto gap = tracker_.Finish(Steady::now(), Wall::now())) found_.push_back(*gap);
    }
    // The gaps found since the last call.
    std::vector<measure::TelemetryGap> TakeNew() {
        std::lock_guard lock(mutex_);
        std::vector<measure::TelemetryGap> fresh(found_.begin() + static_cast<std::ptrdiff_t>(said_), found_.end());
        said_ = found_.size();
        return fresh;
    }
    std::vector<measure::TelemetryGap> All() {
        std::lock_guard lock(mutex_);
        return found_;
    }

private:
    std::mutex mutex_;
    measure::TelemetryGapTracker tracker_;
    std::vector<measure::TelemetryGap> found_;
    std::size_t said_ = 0;
};

void SayGaps(GapWatch& gaps, Progress& progress) {
    for (const measure::TelemetryGap& gap : gaps.TakeNew()) {
        const std::string line = "gap in the recording: " + measure::GapListLine(gap);
        progress.Note(line);
        DiagLog::Send(line);
    }
}

// FILE.gaps, only when there are gaps; an earlier list of that name is moved aside first either
// way, so that it is never read as this recording's.
bool WriteGapList(const std::string& path, const std::vector<measure::TelemetryGap>& gaps, std::string* error) {
    DurableLineFile file;
    if (!file.Open(path) || !file.WriteLine(measure::GapListHeader())) {
        *error = file.Error();
        return false;
    }
    for (const measure::TelemetryGap& gap : gaps)
        if (!file.WriteLine(measure::GapListLine(gap))) break;
    const bool ok = file.Sync();
    if (!ok) *error = file.Error();
    file.Close();
    return ok;
}

// The board goes back to the console's own pace: a hundred lines a second left behind would cost
// every later user of the board.
void SetBackPeriod(BoardSession& session, int period) {
    if (period == kSessionPeriod) return;
    const std::string command = measure::TelemetryPeriodCommand(kSessionPeriod);
    if (!session.Session().SendNow(command))
        std::fprintf(stderr, "kelvara-cli record: the board did not confirm \"%s\": it may still send at period %d\n",
                     command.c_str(), period);
}

int RunRecord(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<RecordArguments> parsed = ParseRecordArguments(args, &error);
    if (!parsed) {
        std::fprintf(stderr, "kelvara-cli record: %s; see 'kelvara-cli record --help'.\n", error.c_str());
        return kExitUsage;
    }
    const RecordArguments& a = *parsed;
    InstallInterruptHandlers();
    const std::atomic<bool>& stop = InterruptRequested();

    BoardSession session;
    if (!session.Open(a.board, stop, &error)) {
        std::fprintf(stderr, "kelvara-cli record: %s\n", error.c_str());
        return kExitFailure;
    }
    // The pace is set before the file starts, so that its rows and its sidecar tell the same.
    Progress progress;
    bool periodTaken = true;
    if (a.period != kSessionPeriod) {
        const std::string command = measure::TelemetryPeriodCommand(a.period);
        periodTaken = session.Session().SendNow(command);
        if (!periodTaken) progress.Note("the board did not confirm \"" + command + "\"; recording what it sends");
    }
    measure::ContinuousRecorder& recorder = session.Session().Recorder();
    measure::RecordingOptions options;
    options.path = a.out;
    options.selection = a.selection;
    options.moduleId = a.moduleId;
    options.telemetryPeriodMs = periodTaken ? std::optional<int>(a.period * 10) : std::nullopt;
    if (!recorder.Start(options, &error)) {
        std::fprintf(stderr, "kelvara-cli record: %s\n", error.c_str());
        SetBackPeriod(session, a.period);
        return kExitFailure;
    }
    const std::string gapPath = a.out + ".gaps";
    const auto limit = a.maxGapSeconds ? std::chrono::milliseconds(static_cast<long long>(*a.maxGapSeconds * 1000))
                                       : measure::DefaultGapLimit(a.period);
    GapWatch gaps(limit);
    measure::BenchSession::LineObservation watching =
        session.Session().ObserveLines([&gaps](const measure::BenchSnapshot&) { gaps.Line(); });

    progress.Note("recording into " + a.out);

    const auto started = Steady::now();
    const auto total = static_cast<int>(a.duration + 0.999);
    int shownSecond = -1;
    bool firstShown = false;
    while (!recorder.WaitUntilStopped(200ms) && !stop) {
        if (!session.Session().Connected()) gaps.LinkDown();
        SayGaps(gaps, progress);
        if (!firstShown && recorder.Status().firstLine != 0) {
            // Which of the session's lines the file starts with: the ones before came while the
            // board was being brought into the console's state.
            progress.Note("first row: line " + std::to_string(recorder.Status().firstLine) + " of the session");
            firstShown = true;
        }
        const double elapsed = std::chrono::duration<double>(Steady::now() - started).count();
        if (a.duration > 0 && elapsed >= a.duration) break;
        // With a duration, a bar of its seconds; without one, a line every ten seconds.
        const int second = static_cast<int>(elapsed);
        if (second == shownSecond) continue;
        if (a.duration > 0 && (progress.Terminal() || second % 10 == 0))
            progress.Show(second, total, Figures(recorder.Status()));
        else if (a.duration <= 0 && second % 10 == 0 && second > 0)
            progress.Note(Figures(recorder.Status()));
        shownSecond = second;
    }
    recorder.Stop();
    watching.Reset();
    if (!session.Session().Connected()) gaps.LinkDown();
    gaps.Finish();
    progress.Finish();
    SayGaps(gaps, progress);

    SetBackPeriod(session, a.period);

    const measure::RecordingStatus s = recorder.Status();
    std::fprintf(stderr, "record: %s\n", Figures(s).c_str());
    int code = kExitOk;
    if (!s.error.empty()) {
        std::error_code ec;
        const bool there = std::filesystem::is_regular_file(a.out, ec);
        const std::string rows = std::to_string(s.rowsWritten) + " rows";
        std::fprintf(stderr, "kelvara-cli record: the recording into %s stopped: %s; %s\n", a.out.c_str(), s.error.c_str(),
                     there ? ("the " + rows + " written are kept").c_str()
                           : ("the file is no longer there, so the " + rows + " written to it are not kept").c_str());
        code = kExitFailure;
    }
    const std::vector<measure::TelemetryGap> all = gaps.All();
    std::error_code ec;
    if (std::filesystem::exists(gapPath, ec) || !all.empty()) {
        std::string gapError;
        if (!all.empty() && !WriteGapList(gapPath, all, &gapError))
            std::fprintf(stderr, "kelvara-cli record: cannot write %s: %s\n", gapPath.c_str(), gapError.c_str());
        else if (all.empty())
            MoveAsideToBackup(gapPath);
    }
    if (!all.empty()) {
        std::fprintf(stderr, "kelvara-cli record: %zu gap%s without telemetry (longer than %g s), listed in %s\n", all.size(),
                     all.size() == 1 ? "" : "s", static_cast<double>(limit.count()) / 1000.0, gapPath.c_str());
        code = kExitFailure;
    }
    if (code != kExitOk && !s.error.empty()) return code;
    char line[512];
    std::snprintf(line, sizeof line, "%s\t%llu rows\t%llu bytes\t%.1f s\tlines %llu..%llu\n", a.out.c_str(),
                  static_cast<unsigned long long>(s.rowsWritten), static_cast<unsigned long long>(s.bytesWritten),
                  s.duration.count() / 1000.0, static_cast<unsigned long long>(s.firstLine),
                  static_cast<unsigned long long>(s.lastLine));
    WriteOut(line);
    return code;
}

const CommandRegistrar registrar({"record", "record every telemetry line into a *.ztxt file", RecordUsage(), RunRecord});

}  // namespace
}  // namespace kelvara::cli
