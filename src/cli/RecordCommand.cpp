// kelvara-cli record: continuous recording of the telemetry into a *.ztxt file, the same rows the
// console's "Record" writes. Ends after --duration, on Ctrl+C or SIGTERM, or when the file cannot
// be written (the rows written so far stay in the file).
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/RecordArguments.h"
#include "measure/ContinuousRecorder.h"
#include "measure/LoadCommand.h"

namespace kelvara::cli {
namespace {

using namespace std::chrono_literals;

std::string Figures(const measure::RecordingStatus& s) {
    char text[128];
    std::snprintf(text, sizeof text, "%llu rows, %.1f s, %llu bytes", static_cast<unsigned long long>(s.rowsWritten),
                  s.duration.count() / 1000.0, static_cast<unsigned long long>(s.bytesWritten));
    return text;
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
    measure::ContinuousRecorder& recorder = session.Session().Recorder();
    measure::RecordingOptions options;
    options.path = a.out;
    options.selection = a.selection;
    if (!recorder.Start(options, &error)) {
        std::fprintf(stderr, "kelvara-cli record: %s\n", error.c_str());
        return kExitFailure;
    }
    Progress progress;
    if (a.period != kSessionPeriod) {
        const std::string command = board::TelemetryCommand(a.period);
        if (!session.Session().SendNow(command))
            progress.Note("the board did not confirm \"" + command + "\"; recording what it sends");
    }
    progress.Note("recording into " + a.out);

    const auto started = std::chrono::steady_clock::now();
    const auto total = static_cast<int>(a.duration + 0.999);
    int shownSecond = -1;
    bool firstShown = false;
    while (!recorder.WaitUntilStopped(200ms) && !stop) {
        if (!firstShown && recorder.Status().firstLine != 0) {
            // Which of the session's lines the file starts with: the ones before came while the
            // board was being brought into the console's state.
            progress.Note("first row: line " + std::to_string(recorder.Status().firstLine) + " of the session");
            firstShown = true;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
    progress.Finish();
    const measure::RecordingStatus s = recorder.Status();
    std::fprintf(stderr, "record: %s\n", Figures(s).c_str());
    if (!s.error.empty()) {
        std::fprintf(stderr, "kelvara-cli record: the recording into %s stopped: %s; the %llu rows written are kept\n",
                     a.out.c_str(), s.error.c_str(), static_cast<unsigned long long>(s.rowsWritten));
        return kExitFailure;
    }
    std::printf("%s\t%llu rows\t%llu bytes\t%.1f s\tlines %llu..%llu\n", a.out.c_str(),
                static_cast<unsigned long long>(s.rowsWritten), static_cast<unsigned long long>(s.bytesWritten),
                s.duration.count() / 1000.0, static_cast<unsigned long long>(s.firstLine),
                static_cast<unsigned long long>(s.lastLine));
    return kExitOk;
}

const CommandRegistrar registrar({"record", "record every telemetry line into a *.ztxt file", RecordUsage(), RunRecord});

}  // namespace
}  // namespace kelvara::cli
