// kelvara-cli campaign: a plan's steps run unattended, each point and results row on disk at once.
#include <chrono>
#include <optional>
#include <cstdio>
#include <filesystem>

#include "cli/BoardSession.h"
#include "cli/CampaignArguments.h"
#include "cli/CliCommand.h"
#include "cli/FigureText.h"
#include "measure/HistoryIndex.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/RunFolder.h"
#include "measure/BenchRestore.h"
#include "measure/CampaignEngine.h"
#include "measure/CampaignPlan.h"
#include "measure/CampaignProgressText.h"
#include "measure/ModuleOverTemperature.h"
#include "measure/ResultFiles.h"
#include "measure/RunRecord.h"

namespace kelvara::cli {
namespace {

using namespace kelvara::measure;
using Clock = std::chrono::steady_clock;

std::string FigureText(const Figure& f, const char* pattern) {
    if (!f.has_value()) return "-";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, pattern, *f.value);
    return buffer;
}

// Steps count from 1 on screen, so step 0 prints "step 1". The "  flags " label appears only when
// FlagsText returns something, and the 400-byte line is truncated rather than overrun.
void PrintStepFigures(int step, const RunResults& r) {
    const std::string flags = FlagsText(r);
    char line[400];
    std::snprintf(line, sizeof line,
                  "step %d: dT %s K  Tm %s C  Uoc %s V  R %s ohm  Pmax %s W  S %s V/K  K %s W/K  ZT %s (u %s)%s%s\n",
                  step + 1, FigureText(r.dT, "%.2f").c_str(), FigureText(r.Tm, "%.2f").c_str(),
                  FigureText(r.Uoc, "%.4f").c_str(), FigureText(r.R, "%.4f").c_str(), FigureText(r.Pmax, "%.4f").c_str(),
                  FigureText(r.S, "%.6f").c_str(), FigureText(r.K, "%.4f").c_str(), FigureText(r.ZT, "%.3f").c_str(),
                  FigureText(r.uZT, "%.3f").c_str(), flags.empty() ? "" : "  flags ", flags.c_str());
    WriteOut(line);  // a reader that has gone stops the campaign, which then puts the bench back
}

// Shows the bench's setpoints and regulator states. The command prints them next to the restore
// commands when the bench was not put back, so the operator can compare the two.
std::string SettingsText(const BenchSettings& s) {
    char text[160];
    std::snprintf(text, sizeof text, "HOT setpoint %g C, regulator %s; COLD setpoint %g C, regulator %s",
                  static_cast<double>(s.hotSetC), s.hotRunning ? "running" : "stopped", static_cast<double>(s.coldSetC),
                  s.coldRunning ? "running" : "stopped");
    return text;
}

// A terminal sees the bar redrawn at most five times a second; a log gets a line when the phase,
// the step or the point changes.
class CampaignProgressView {
public:
    // On a terminal, a redraw is skipped when under 200 ms have passed since the last one and the
    // phase is unchanged, so a phase change always shows at once. For example, updates at 0, 150
    // and 250 ms in one phase draw at 0 and 250. Elsewhere, a line is written only when phase,
    // step or point differ from the previous call.
    void Update(const CampaignProgress& p, int stepsDone) {
        const std::string text = CampaignProgressText(p);
        if (progress_.Terminal()) {
            const auto now = Clock::now();
            if (now - lastShown_ < std::chrono::milliseconds(200) && p.phase == lastPhase_) return;
            lastShown_ = now;
            // The bar's position counts finished steps out of the plan's steps, not points.
            progress_.Show(stepsDone, p.steps, text);
        } else if (p.phase != lastPhase_ || p.step != lastStep_ || p.point != lastPoint_) {
            progress_.Note(text);
        }
        lastPhase_ = p.phase;
        lastStep_ = p.step;
        lastPoint_ = p.point;
    }
    void Note(const std::string& line) { progress_.Note(line); }
    void Finish() { progress_.Finish(); }

private:
    Progress progress_;
    Clock::time_point lastShown_{};
    CampaignPhase lastPhase_ = CampaignPhase::Preparing;
    // -1 matches no real step or point, so in a log the first report that carries one is always
    // noted.
    int lastStep_ = -1, lastPoint_ = -1;
};

// Prints the message with the command's prefix and hands back the exit code, so callers can write
// `return Fail(...)`.
int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "kelvara-cli campaign: %s\n", message.c_str());
    return code;
}

int RunCampaignCommand(const std::vector<std::string>& args) {
    std::string error;
    const auto a = ParseCampaignArguments(args, &error);
    if (!a) return Fail(error + "; see 'kelvara-cli campaign --help'.", kExitUsage);

    // The plan's own faults are found before the board is even looked for.
    PlanReading reading = ReadPlanFile(a->planPath);
    // A plan that cannot be read or is invalid is a usage error (exit 2), the same as bad options.
    if (!reading.plan) return Fail("plan refused: " + reading.error, kExitUsage);
    CampaignPlan plan = *reading.plan;
    // The option can only switch leaving on. A plan that leaves the bench at its last step is
    // never overridden to restore it.
    if (a->leaveAtLastStep) plan.leaveAtLastStep = true;
    std::optional<InstrumentUncertainty> settings;
    // A failure to read the uncertainty settings ends the command as bad usage, still before any
    // contact with the board.
    if (!ReadUncertaintySettings(UncertaintySettingsPath(), &settings, &error)) return Fail(error, kExitUsage);
    // Command-line options, the plan's objects and the settings file are merged once here. `from`
    // records which of them applied, for the run record.
    const ResolvedUncertainty uncertainty = ResolveUncertainty(a->analysis, plan.uncertainty, settings);
    plan.module = ResolveModule(a->analysis, plan.module);

    // The handlers are installed before the board is opened, so an interrupt during Open already
    // sets the flag that Open is given.
    InstallInterruptHandlers();
    BoardSession session;
    if (!session.Open(a->board, InterruptRequested(), &error)) return Fail(error, kExitFailure);

    const auto limits = session.Session().Identity().limits;
    if (!limits) return Fail("the board did not report its setpoint limits (\"08 0\", \"08 1\"); nothing was sent", kExitFailure);
    // Every limit problem is listed, one per indented line, and the run is refused before any
    // command goes to the board.
    if (const auto problems = CheckPlanAgainstLimits(plan, *limits); !problems.empty()) {
        std::string text = "plan refused, nothing was sent:";
        for (const std::string& p : problems) text += "\n  " + p;
        return Fail(text, kExitUsage);
    }

    CampaignProgressView view;
    ResultFiles files;
    // The results folder is opened before anything is sent, so an unwritable folder costs no bench
    // time.
    if (!files.Open(a->outDir)) return Fail("cannot write the results: " + files.Error(), kExitFailure);
    const std::string planCopy = (std::filesystem::path(a->outDir) / "plan.json").string();
    std::error_code same;
    // equivalent with an error_code does not throw. While plan.json does not exist yet it yields
    // false, and the copy is written.
    if (std::filesystem::equivalent(a->planPath, planCopy, same)) {
        // The operator's own plan already is the folder's plan.json: it stays as they wrote it, even
        // when an option of this run differs from it.
        if (plan.leaveAtLastStep != reading.plan->leaveAtLastStep)
            view.Note("plan.json in " + a->outDir + " is the plan given; left as it is (--leave-at-last-step is not in it)");
    } else if (!WritePlanFile(planCopy, plan, &error)) {
        return Fail(error, kExitFailure);
    }

    // The record is begun here, before the run, and ended below with whatever results the campaign
    // produced.
    RunRecord record;
    record.board = BoardRecordOf(session.Session().Identity());
    record.module = plan.module;
    record.mounting = plan.mounting;
    record.uncertainty = uncertainty.u;
    record.uncertaintyFrom = uncertainty.from;
    record.planJson = PlanToJson(plan);
    if (!BeginRunRecord(a->outDir, record, &error)) return Fail(error, kExitFailure);

    CampaignOptions options;
    options.plan = plan;
    options.limits = *limits;
    options.couples = plan.module.couples;
    options.uncertainty = uncertainty.u;

    // Shared by reference between the observer callbacks: stepDone increments it, and progress
    // passes it to the bar.
    int stepsDone = 0;
    CampaignObserver observer;
    observer.progress = [&](const CampaignProgress& p) {
        // Checked on every progress report, so a closed stdout pipe raises the stop flag even
        // while nothing is being printed.
        OutputClosed();
        view.Update(p, stepsDone);
    };
    observer.point = [&](int step, const SweepPoint& point) {
        // Step and point indices are shown from 1. Volts and amps are taken from the point
        // according to the plan's source.
        char line[128];
        std::snprintf(line, sizeof line, "step %d point %d of %d: U %.4f V, I %.4f A", step + 1, point.index + 1,
                      plan.points, PointVolts(point, plan.source), PointAmps(point, plan.source));
        view.Note(line);
    };
    observer.stepDone = [&](int step, const SweepRun& run, const RunResults& results) {
        ++stepsDone;
        // The progress display is finished before a step's figures go to standard output.
        view.Finish();
        if (a->json)
            WriteOut(ResultsJsonLine(step + 1, run, results).c_str());  // a reader gone stops the campaign, as below
        else
            PrintStepFigures(step, results);
    };

    // The waits honour the second-interrupt hurry flag. The same waits are given to the campaign
    // and to the control-mode restore below.
    const RestoreWaits waits = session.EndWaits(&HurryRequested());
    options.reconnectWait = waits.reconnectWait;
    options.hurry = waits.hurry;

    session.LoadMayBeOn();
    // Passes a snapshot of the bench settings taken before the run. The second argument is true
    // unless the plan leaves the bench at its last step.
    session.MarkRun(SettingsOf(session.Bench().Snapshot()), !plan.leaveAtLastStep);
    CampaignOutcome outcome = RunCampaign(session.Bench(), options, InterruptRequested(), observer, &files);
    view.Finish();
    // The results files are closed before the control mode is restored and the record is ended.
    files.Close();
    // Last, so that the board was under PC control while the load and setpoints went back.
    if (const auto mode = session.ControlModeRestore(); !mode.empty()) {
        // Any command the board did not confirm turns the outcome into not restored. Its text is
        // appended to the failure reason, joined with "; " to any earlier reason.
        const RestoreReport report = SendRestoreCommands(session.Bench(), mode, waits);
        if (!report.unconfirmed.empty()) {
            outcome.restored = false;
            outcome.restoreFailure += std::string(outcome.restoreFailure.empty() ? "" : "; ") + "the board did not confirm " +
                                      QuotedCommands(report.unconfirmed) + ": it may still be under PC control";
        }
        // The control-mode commands join the restore list, so the hint printed on failure includes
        // them.
        for (const std::string& c : mode) outcome.restoreCommands.push_back(c);
    }

    // EndRun is told true when the bench was restored or when the campaign was refused.
    session.EndRun(outcome.restored || outcome.end == CampaignEnd::Refused);
    if (outcome.restored) session.LoadIsOff();

    // The steps' figures are on disk already; a record that cannot be completed still fails the run.
    const bool recorded =
        EndRunRecord(a->outDir, record, outcome.results, &error) &&
        (outcome.results.empty() ||
         WriteFolderFile(a->outDir, "module.csv", ModuleCsvText(ModuleOverTemperature(outcome.results)), &error));

    // A failure to enter the run in the history index is only noted and does not change the exit
    // code.
    if (const std::string why = RecordInHistory(a->outDir, "campaign"); !why.empty()) view.Note(a->outDir + ": " + why);
    const std::string where = " (files in " + a->outDir + ")";
    // For example, "3 of 5 steps done".
    const std::string steps = std::to_string(outcome.runs.size()) + " of " + std::to_string(plan.steps.size()) + " steps done";
    int code = kExitOk;
    // Completed keeps exit 0, while Stopped and Failed give 1. Refused returns 2 at once, without
    // the restore or record messages below.
    switch (outcome.end) {
        case CampaignEnd::Completed:
            std::fprintf(stderr, "kelvara-cli campaign: %s%s\n", steps.c_str(), where.c_str());
            break;
        case CampaignEnd::Stopped:
            code = Fail("stopped " + std::string(StopCause()) + ", " + steps + where, kExitFailure);
            break;
        case CampaignEnd::Failed:
            code = Fail(outcome.failure + "; " + steps + where, kExitFailure);
            break;
        case CampaignEnd::Refused:
            return Fail(outcome.failure, kExitUsage);
    }
    // A bench not put back forces exit 1. The message lists the pre-campaign settings and every
    // restore command, each quoted, for the operator to send by hand.
    if (!outcome.restored) {
        std::string text = "the bench was not put back: " + outcome.restoreFailure + "\n  before the campaign: " +
                           SettingsText(outcome.before) + "\n  to put it back, send:";
        for (const std::string& c : outcome.restoreCommands) text += " \"" + c + "\"";
        code = Fail(text, kExitFailure);
    }
    // A record that could not be completed also fails the run, with its reason left in error.
    if (!recorded) code = Fail(error, kExitFailure);
    return code;
}

// Constructed during static initialisation, which adds the command to the registry.
const CommandRegistrar registrar({"campaign", "sweeps at several setpoints, unattended, from a plan file",
                                  CampaignUsage(), RunCampaignCommand});

}  // namespace
}  // namespace kelvara::cli
