// kelvara-cli sweep: one volt-ampere sweep as the window's GO button runs it, the module's
// figures computed from it, both result files written point by point.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "measure/HistoryIndex.h"
#include "cli/FigureText.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/RunFolder.h"
#include "cli/SweepArguments.h"
#include "cli/SweepText.h"
#include "measure/BenchRestore.h"
#include "measure/LoadCommand.h"
#include "measure/LoadSpacing.h"
#include "measure/ResultFiles.h"
#include "measure/RunAnalysis.h"
#include "measure/RunRecord.h"

namespace kelvara::cli {
namespace {

// Reads the bench at load position `position` once the stabilisation time has passed (at least
// one new telemetry line after the command).
std::optional<TelemetrySnapshot> ReadAt(measure::BenchPort& bench, int position, int settleSeconds,
                                        const std::atomic<bool>& stop) {
    // The load command is sent first; if the board refuses it, there is no reading.
    if (!bench.SendCommand(measure::LoadCommandText(position))) return std::nullopt;
    // The loop ends only once the deadline has passed and at least one line has come after the
    // command. With settleSeconds 0 it waits just for the first new line. It waits in 250 ms
    // slices, so a stop is seen within about a quarter of a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(settleSeconds);
    bool fresh = false;
    while (!stop.load() && (!fresh || std::chrono::steady_clock::now() < until))
        fresh = bench.WaitForTelemetry(std::chrono::milliseconds(250)) || fresh;
    // A stop wins even when a reading is ready, so an interrupted placement yields nothing.
    if (stop.load()) return std::nullopt;
    return bench.Snapshot();
}

// Positions even in current, from the open-circuit voltage and the load's voltage at full scale.
bool PlaceByCurrent(measure::BenchPort& bench, measure::SweepOptions& sweep, const std::atomic<bool>& stop,
                    std::string* error) {
    // Reads at position 0 (open circuit), then at 255 (full load), each after the settle time. The
    // second reading is taken only if the first worked, and a missing reading or ratio fails the
    // placement.
    const auto open = ReadAt(bench, 0, sweep.settleSeconds, stop);
    const auto full = open ? ReadAt(bench, 255, sweep.settleSeconds, stop) : std::nullopt;
    const auto ratio = full ? measure::SourceToLoadRatio(open->UGen, full->Uext) : std::nullopt;
    if (!ratio) {
        *error = "--spacing current: the open-circuit and full-load readings do not place the load steps"
                 " (is the module connected and warm?)";
        return false;
    }
    // Replaces the sweep's positions with sweep.points positions spaced by current, from the ratio
    // of the open-circuit UGen to the full-load Uext.
    sweep.positions = measure::CurrentSpacedPositions(sweep.points, *ratio);
    return true;
}

// The load off for sure (a board that went away is awaited as the options allow), then the
// control mode handed back. What is true about the load afterwards: "load off" only when the
// board confirmed it.
struct LoadAtEnd {
    // True when the load is known to be off: either the sweep ended with it off, or the board did
    // not leave the load-off command unconfirmed.
    bool off = false;
    bool clean = false;  // the control mode went back too
    std::string text;  // "load off", or why it may still be on and where
};

// Builds the closing commands: the load-off only when the outcome does not already have the load
// off, then the session's control-mode restore. An empty list means nothing is left to undo, which
// counts as off and clean.
LoadAtEnd EndOfSweep(BoardSession& session, const measure::SweepOutcome& outcome, int lastPosition, Progress& progress) {
    // The waits are tied to HurryRequested, so a further interrupt can cut the reconnect and
    // confirmation waits short.
    const measure::RestoreWaits waits = session.EndWaits(&HurryRequested());
    std::vector<std::string> commands;
    if (!outcome.loadOff) commands.push_back(measure::kLoadOffCommand);
    for (const std::string& c : session.ControlModeRestore()) commands.push_back(c);
    if (commands.empty()) return {true, true, "load off"};
    // The note is shown only when the link is down and a reconnect wait is allowed; milliseconds
    // become whole seconds by integer division, so 30000 shows as 30.
    if (!session.Bench().Connected() && waits.reconnectWait.count() > 0)
        progress.Note("the link to the board is lost: waiting up to " + std::to_string(waits.reconnectWait.count() / 1000) +
                      " s for it to come back to put the bench back (interrupt again to stop waiting)");
    const measure::RestoreReport report = measure::SendRestoreCommands(session.Bench(), commands, waits);
    // The load counts as off when the sweep had already switched it off, or when the load-off is
    // not among the commands the board left unconfirmed.
    const bool loadOff = outcome.loadOff || std::find(report.unconfirmed.begin(), report.unconfirmed.end(),
                                                      measure::kLoadOffCommand) == report.unconfirmed.end();
    if (loadOff) {
        // The load is off, but other commands went unconfirmed: the end is not clean, and the
        // board may still be under PC control.
        if (!report.unconfirmed.empty())
            progress.Note("the board did not confirm " + measure::QuotedCommands(report.unconfirmed) +
                          ": it may still be under PC control");
        return {true, report.unconfirmed.empty(), "load off"};
    }
    const std::string why = report.linkLost ? "the link to the board is lost" : "the board did not confirm the load-off";
    // The load may still be on. The text gives the cause and the last position sent, which the
    // loadMoved observer keeps up to date.
    return {false, false, "LOAD NOT SWITCHED OFF: " + why + "; " + measure::LoadMayBeOnText(lastPosition, "the last one sent")};
}

int RunSweepCommand(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<SweepArguments> parsed = ParseSweepArguments(args, &error);
    if (!parsed) {
        std::fprintf(stderr, "kelvara-cli sweep: %s; see 'kelvara-cli sweep --help'.\n", error.c_str());
        return kExitUsage;
    }
    // A copy, because PlaceByCurrent writes the current-spaced positions into a.sweep.
    SweepArguments a = *parsed;
    std::optional<measure::InstrumentUncertainty> settings;
    // An unreadable uncertainty settings file is treated as bad usage (exit 2), and this happens
    // before any board is opened.
    if (!ReadUncertaintySettings(UncertaintySettingsPath(), &settings, &error)) {
        std::fprintf(stderr, "kelvara-cli sweep: %s\n", error.c_str());
        return kExitUsage;
    }
    const ResolvedUncertainty uncertainty = ResolveUncertainty(a.analysis, std::nullopt, settings);
    InstallInterruptHandlers();
    const std::atomic<bool>& stop = InterruptRequested();

    BoardSession session;
    // SwitchToPcMode runs only after Open has succeeded; both report into the same error string.
    if (!session.Open(a.board, stop, &error) || !session.SwitchToPcMode(stop, &error)) {
        std::fprintf(stderr, "kelvara-cli sweep: %s\n", error.c_str());
        return kExitFailure;
    }
    // Only now: a run that never found its board leaves the folder as it was.
    measure::ResultFiles files;
    // The output folder is opened only after the board is found and in PC mode, so a failed
    // connection leaves the folder as it was.
    if (!files.Open(a.outDir)) {
        std::fprintf(stderr, "kelvara-cli sweep: cannot write to %s: %s\n", a.outDir.c_str(), files.Error().c_str());
        return kExitFailure;
    }
    session.LoadMayBeOn();
    session.MarkRun(measure::SettingsOf(session.Bench().Snapshot()), false);

    measure::RunRecord record;
    record.board = BoardRecordOf(session.Session().Identity());
    record.module = ResolveModule(a.analysis, {});
    record.uncertainty = uncertainty.u;
    record.uncertaintyFrom = uncertainty.from;
    if (!measure::BeginRunRecord(a.outDir, record, &error)) {
        std::fprintf(stderr, "kelvara-cli sweep: %s\n", error.c_str());
        return kExitFailure;
    }

    // The run as the files see it while it grows; the engine's own record comes with its end.
    measure::SweepRun growing;
    // The setpoints at the start of the run are recorded with the growing run that points.csv is
    // written from.
    const TelemetrySnapshot start = session.Bench().Snapshot();
    growing.source = a.sweep.source;
    growing.couples = a.sweep.couples;
    growing.uncertainty = uncertainty.u;
    growing.hotSetC = start.TSetPointHot;
    growing.coldSetC = start.TSetPointCold;

    Progress progress;
    int lastPosition = 0;
    measure::SweepObserver observer;
    observer.progress = [&](const measure::SweepProgress& p) {
        OutputClosed();
        progress.Show(static_cast<int>(growing.points.size()), p.points, SweepStatusText(p));
    };
    observer.loadMoved = [&](int step, std::uint8_t position) {
        // A negative step is ignored; otherwise the position is kept for the load-off message and
        // passed to NoteLoadPosition.
        if (step < 0) return;
        lastPosition = position;
        NoteLoadPosition(position);
    };
    observer.point = [&](const measure::SweepPoint& point) {
        growing.points.push_back(point);
        // Each point is written as soon as it arrives; a write failure is thrown as runtime_error
        // from inside the engine's callback.
        if (!files.AddPoint(1, growing, growing.points.size() - 1))
            throw std::runtime_error("cannot write points.csv: " + files.Error());
        progress.Note(SweepPointLine(growing.points.back(), a.sweep.source));
    };

    // A failed placement may have left the load at full scale, or at 0 if the first reading
    // failed. The load-off is therefore sent unconditionally, and 255 is named as the position
    // that may still be on.
    if (a.currentSpacing && !PlaceByCurrent(session.Bench(), a.sweep, stop, &error)) {
        // The placing readings left the load at full scale: it goes off the same careful way.
        measure::SweepOutcome none;
        none.loadOff = false;
        const LoadAtEnd load = EndOfSweep(session, none, 255, progress);
        session.EndRun(load.clean);
        if (load.off) session.LoadIsOff();
        std::fprintf(stderr, "kelvara-cli sweep: %s; %s\n", error.c_str(), load.text.c_str());
        return kExitFailure;
    }
    measure::SweepOutcome outcome = measure::RunSweep(session.Bench(), a.sweep, stop, observer);
    // The engine's run gets the same uncertainty as the growing run, so the analysis and the
    // result files use the resolved values.
    outcome.run.uncertainty = uncertainty.u;
    progress.Finish();

    // The load is dealt with before any analysis or file writing, whatever way the sweep ended.
    const LoadAtEnd load = EndOfSweep(session, outcome, lastPosition, progress);
    session.EndRun(load.clean);
    if (load.off) session.LoadIsOff();
    const std::string& loadText = load.text;

    std::vector<measure::RunResults> results;
    // Analysis, results.csv and the printed figures happen only when at least one point was taken.
    if (!outcome.run.points.empty()) {
        results.push_back(measure::AnalyzeRun(outcome.run));
        if (!files.AddResults(1, outcome.run, results.back())) {
            std::fprintf(stderr, "kelvara-cli sweep: cannot write results.csv: %s\n", files.Error().c_str());
            return kExitFailure;
        }
        WriteOut((a.json ? ResultsJsonLine(1, outcome.run, results.back()) : FiguresText(outcome.run, results.back())).c_str());
    }
    files.Close();
    // The run record is closed for every outcome that reaches this point, so stopped and failed
    // runs still get run.json.
    if (!measure::EndRunRecord(a.outDir, record, results, &error)) {
        std::fprintf(stderr, "kelvara-cli sweep: %s\n", error.c_str());
        return kExitFailure;
    }
    // A failure to record the run in the history is only printed; it does not change the exit
    // code.
    if (const std::string why = measure::RecordInHistory(a.outDir, "sweep"); !why.empty())
        std::fprintf(stderr, "kelvara-cli sweep: %s: %s\n", a.outDir.c_str(), why.c_str());

    // Only a completed sweep whose load was confirmed off returns 0. A completed sweep that may
    // have left the load on, a stop and a failure all return 1.
    switch (outcome.end) {
    case measure::SweepEnd::Completed:
        if (!load.off) {
            std::fprintf(stderr, "kelvara-cli sweep: all %zu points taken, but %s\n", outcome.run.points.size(),
                         loadText.c_str());
            return kExitFailure;
        }
        return kExitOk;
    case measure::SweepEnd::Stopped:
        std::fprintf(stderr, "kelvara-cli sweep: stopped %s after %zu of %d points; %s; the points taken are in %s\n",
                     StopCause(), outcome.run.points.size(), a.sweep.points, loadText.c_str(), a.outDir.c_str());
        return kExitFailure;
    case measure::SweepEnd::Failed:
        std::fprintf(stderr, "kelvara-cli sweep: %s (after %zu points; %s)\n", outcome.failure.c_str(),
                     outcome.run.points.size(), loadText.c_str());
        return kExitFailure;
    }
    // Reached only for an end value that none of the cases above handles.
    return kExitFailure;
}

const CommandRegistrar registrar({"sweep", "one volt-ampere sweep: module figures, results.csv and points.csv",
                                  SweepUsage(), RunSweepCommand});

}  // namespace
}  // namespace kelvara::cli
