// kelvara-cli record: continuous recording of the telemetry into a *.ztxt file, the same rows the
// console's "Record" writes. Ends after --duration, on Ctrl+C or SIGTERM, or when the file cannot
// be written (the rows written so far stay in the file).
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "cli/ArgReader.h"
#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "measure/ContinuousRecorder.h"

namespace kelvara::cli {
namespace {

using namespace std::chrono_literals;

// The console's own telemetry period (x 10 ms), which the board session sets.
constexpr int kSessionPeriod = 10;

std::string RecordUsage() {
    return "Usage: kelvara-cli record --out FILE.ztxt [--duration S] [--every N | --interval S] [--period P]\n"
           "                          [board options]\n"
           "Writes every telemetry line of the board as a row of a *.ztxt telemetry log (tab-separated,\n"
           "the header and columns of the console's log), each row at once; the file is saved to the\n"
           "disk at least once a second, so a crash loses at most the last second.\n\n"
           "  --out FILE      the file to write (an existing one is kept as FILE.bak)\n"
           "  --duration S    stop after S seconds (default: until Ctrl+C)\n"
           "  --every N       write every N-th line only\n"
           "  --interval S    write one line per S seconds\n"
           "  --period P      the board's telemetry period in units of 10 ms, 1..255 (default 10,\n"
           "                  ten lines a second; 1 is the board's fastest, a hundred)\n\n" +
           BoardOptionsUsage() +
           "\nPrints the rows written, the duration and the size on stderr while it runs, and at the end\n"
           "one line on stdout: FILE, rows, bytes, seconds, and the board session's lines it covers.\n"
           "Exit codes: 0 finished, 1 no board or the file could not be written, 2 bad usage.\n";
}

struct RecordArguments {
    std::string out;
    double duration = 0;
    measure::RowSelection selection;
    int period = kSessionPeriod;
    BoardOptions board;
};

std::optional<RecordArguments> ParseRecordArguments(const std::vector<std::string>& args, std::string* error) {
    RecordArguments r;
    ArgReader reader(args);
    bool every = false, interval = false;
    while (!reader.Done() && !reader.Failed()) {
        if (auto v = reader.TakeValue("--out")) {
            r.out = *v;
        } else if (auto v = reader.TakeValue("--duration")) {
            const auto n = ParseDecimal(*v, 0.001, 1e9);
            if (!n) reader.Fail("--duration needs a positive number of seconds, not '" + *v + "'");
            r.duration = n.value_or(0);
        } else if (auto v = reader.TakeValue("--every")) {
            const auto n = ParseWhole(*v, 1, 1000000);
            if (!n) reader.Fail("--every needs a whole number from 1, not '" + *v + "'");
            r.selection = measure::RowSelection::Nth(static_cast<std::uint32_t>(n.value_or(1)));
            every = true;
        } else if (auto v = reader.TakeValue("--interval")) {
            const auto n = ParseDecimal(*v, 0.01, 1e6);
            if (!n) reader.Fail("--interval needs at least 0.01 seconds, not '" + *v + "'");
            r.selection = measure::RowSelection::Interval(std::chrono::milliseconds(static_cast<long long>(n.value_or(1) * 1000)));
            interval = true;
        } else if (auto v = reader.TakeValue("--period")) {
            const auto n = ParseWhole(*v, 1, 255);
            if (!n) reader.Fail("--period needs a whole number from 1 to 255, not '" + *v + "'");
            r.period = static_cast<int>(n.value_or(kSessionPeriod));
        } else if (!reader.Failed() && !TakeBoardOption(reader, r.board) && !reader.Failed()) {
            reader.Fail("unknown option '" + reader.Current() + "'");
        }
    }
    if (!reader.Failed() && every && interval) reader.Fail("--every and --interval exclude each other");
    if (!reader.Failed() && r.out.empty()) reader.Fail("--out FILE is required");
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return r;
}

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
    measure::ContinuousRecorder recorder(session.Device().Telemetry);
    measure::RecordingOptions options;
    options.path = a.out;
    options.selection = a.selection;
    if (!recorder.Start(options, &error)) {
        std::fprintf(stderr, "kelvara-cli record: %s\n", error.c_str());
        return kExitFailure;
    }
    Progress progress;
    if (a.period != kSessionPeriod) {
        const std::string command = "02 " + std::to_string(a.period) + " 87ff";
        if (!session.Device().SendCommand(command.c_str()))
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
