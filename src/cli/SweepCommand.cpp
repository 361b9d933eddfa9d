// kelvara-cli sweep: one volt-ampere sweep as the window's GO button runs it, the module's
// figures computed from it, both result files written point by point.
#include <cstdio>
#include <stdexcept>

#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "cli/FigureText.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/SweepArguments.h"
#include "measure/ResultFiles.h"
#include "measure/RunAnalysis.h"

namespace kelvara::cli {
namespace {

std::string StatusOf(const measure::SweepProgress& p) {
    char text[96];
    if (p.waitingForSteady)
        std::snprintf(text, sizeof text, "point %d: waiting for steady state, dT drift %.3f K, U drift %.3f %%", p.step,
                      p.dTDrift, p.uDriftPct);
    else
        std::snprintf(text, sizeof text, "point %d: wait %lld s", p.step, p.secondsLeft);
    return text;
}

int RunSweepCommand(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<SweepArguments> parsed = ParseSweepArguments(args, &error);
    if (!parsed) {
        std::fprintf(stderr, "kelvara-cli sweep: %s; see 'kelvara-cli sweep --help'.\n", error.c_str());
        return kExitUsage;
    }
    const SweepArguments& a = *parsed;
    InstallInterruptHandlers();
    const std::atomic<bool>& stop = InterruptRequested();

    BoardSession session;
    if (!session.Open(a.board, stop, &error) || !session.SwitchToPcMode(stop, &error)) {
        std::fprintf(stderr, "kelvara-cli sweep: %s\n", error.c_str());
        return kExitFailure;
    }
    // Only now: a run that never found its board leaves the folder as it was.
    measure::ResultFiles files;
    if (!files.Open(a.outDir)) {
        std::fprintf(stderr, "kelvara-cli sweep: cannot write to %s: %s\n", a.outDir.c_str(), files.Error().c_str());
        return kExitFailure;
    }
    session.LoadMayBeOn();

    // The run as the files see it while it grows; the engine's own record comes with its end.
    measure::SweepRun growing;
    const TelemetrySnapshot start = session.Bench().Snapshot();
    growing.source = a.sweep.source;
    growing.couples = a.sweep.couples;
    growing.hotSetC = start.TSetPointHot;
    growing.coldSetC = start.TSetPointCold;

    Progress progress;
    measure::SweepObserver observer;
    observer.progress = [&](const measure::SweepProgress& p) {
        progress.Show(static_cast<int>(growing.points.size()), p.points, StatusOf(p));
    };
    observer.point = [&](const measure::SweepPoint& point) {
        growing.points.push_back(point);
        if (!files.AddPoint(1, growing, growing.points.size() - 1))
            throw std::runtime_error("cannot write points.csv: " + files.Error());
        const measure::SweepPoint& p = growing.points.back();
        char line[160];
        std::snprintf(line, sizeof line, "point %d: load %u, U %.5f V, I %.5f A, dT %.3f K%s", p.index,
                      static_cast<unsigned>(p.loadLevel), measure::PointVolts(p, a.sweep.source),
                      measure::PointAmps(p, a.sweep.source), static_cast<double>(p.values.THot) - p.values.TCold,
                      p.settled ? "" : " (not settled)");
        progress.Note(line);
    };

    measure::SweepOutcome outcome = measure::RunSweep(session.Bench(), a.sweep, stop, observer);
    progress.Finish();

    if (!outcome.run.points.empty()) {
        const measure::RunResults results = measure::AnalyzeRun(outcome.run);
        if (!files.AddResults(1, outcome.run, results)) {
            std::fprintf(stderr, "kelvara-cli sweep: cannot write results.csv: %s\n", files.Error().c_str());
            return kExitFailure;
        }
        std::fputs(FiguresText(outcome.run, results).c_str(), stdout);
    }
    files.Close();

    switch (outcome.end) {
    case measure::SweepEnd::Completed:
        return kExitOk;
    case measure::SweepEnd::Stopped:
        std::fprintf(stderr, "kelvara-cli sweep: stopped after %zu of %d points; load off; the points taken are in %s\n",
                     outcome.run.points.size(), a.sweep.points, a.outDir.c_str());
        return kExitFailure;
    case measure::SweepEnd::Failed:
        std::fprintf(stderr, "kelvara-cli sweep: %s (after %zu points; load off)\n", outcome.failure.c_str(),
                     outcome.run.points.size());
        return kExitFailure;
    }
    return kExitFailure;
}

const CommandRegistrar registrar({"sweep", "one volt-ampere sweep: module figures, results.csv and points.csv",
                                  SweepUsage(), RunSweepCommand});

}  // namespace
}  // namespace kelvara::cli
