// kelvara-cli campaign: a plan's steps run unattended, each point and results row on disk at once.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "cli/BoardSession.h"
#include "cli/CampaignArguments.h"
#include "cli/CliCommand.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "measure/CampaignEngine.h"
#include "measure/CampaignPlan.h"
#include "measure/CampaignProgressText.h"
#include "measure/ResultFiles.h"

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

void PrintStepFigures(int step, const RunResults& r) {
    std::printf("step %d: dT %s K  Uoc %s V  R %s ohm  Pmax %s W  S %s V/K  K %s W/K  ZT %s\n", step + 1,
                FigureText(r.dT, "%.2f").c_str(), FigureText(r.Uoc, "%.4f").c_str(), FigureText(r.R, "%.4f").c_str(),
                FigureText(r.Pmax, "%.4f").c_str(), FigureText(r.S, "%.6f").c_str(), FigureText(r.K, "%.4f").c_str(),
                FigureText(r.ZT, "%.3f").c_str());
    std::fflush(stdout);
}

// A terminal sees the bar redrawn at most five times a second; a log gets a line when the phase,
// the step or the point changes.
class CampaignProgressView {
public:
    void Update(const CampaignProgress& p, int stepsDone) {
        const std::string text = CampaignProgressText(p);
        if (progress_.Terminal()) {
            const auto now = Clock::now();
            if (now - lastShown_ < std::chrono::milliseconds(200) && p.phase == lastPhase_) return;
            lastShown_ = now;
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
    int lastStep_ = -1, lastPoint_ = -1;
};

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
    if (!reading.plan) return Fail("plan refused: " + reading.error, kExitUsage);
    CampaignPlan plan = *reading.plan;
    if (a->leaveAtLastStep) plan.leaveAtLastStep = true;

    InstallInterruptHandlers();
    BoardSession session;
    if (!session.Open(a->board, InterruptRequested(), &error)) return Fail(error, kExitFailure);

    const auto limits = session.Session().Identity().limits;
    if (!limits) return Fail("the board did not report its setpoint limits (\"08 0\", \"08 1\"); nothing was sent", kExitFailure);
    if (const auto problems = CheckPlanAgainstLimits(plan, *limits); !problems.empty()) {
        std::string text = "plan refused, nothing was sent:";
        for (const std::string& p : problems) text += "\n  " + p;
        return Fail(text, kExitUsage);
    }

    CampaignProgressView view;
    ResultFiles files;
    if (!files.Open(a->outDir)) return Fail("cannot write the results: " + files.Error(), kExitFailure);
    const std::string planCopy = (std::filesystem::path(a->outDir) / "plan.json").string();
    std::error_code same;
    if (std::filesystem::equivalent(a->planPath, planCopy, same)) {
        // The operator's own plan already is the folder's plan.json: it stays as they wrote it, even
        // when an option of this run differs from it.
        if (plan.leaveAtLastStep != reading.plan->leaveAtLastStep)
            view.Note("plan.json in " + a->outDir + " is the plan given; left as it is (--leave-at-last-step is not in it)");
    } else if (!WritePlanFile(planCopy, plan, &error)) {
        return Fail(error, kExitFailure);
    }

    CampaignOptions options;
    options.plan = plan;
    options.limits = *limits;
    options.couples = a->couples;

    int stepsDone = 0;
    CampaignObserver observer;
    observer.progress = [&](const CampaignProgress& p) { view.Update(p, stepsDone); };
    observer.point = [&](int step, const SweepPoint& point) {
        char line[128];
        std::snprintf(line, sizeof line, "step %d point %d of %d: U %.4f V, I %.4f A", step + 1, point.index + 1,
                      plan.points, PointVolts(point, plan.source), PointAmps(point, plan.source));
        view.Note(line);
    };
    observer.stepDone = [&](int step, const SweepRun&, const RunResults& results) {
        ++stepsDone;
        view.Finish();
        PrintStepFigures(step, results);
    };

    session.LoadMayBeOn();
    const CampaignOutcome outcome = RunCampaign(session.Bench(), options, InterruptRequested(), observer, &files);
    view.Finish();
    files.Close();

    const std::string where = " (files in " + a->outDir + ")";
    const std::string steps = std::to_string(outcome.runs.size()) + " of " + std::to_string(plan.steps.size()) + " steps done";
    int code = kExitOk;
    switch (outcome.end) {
        case CampaignEnd::Completed:
            std::fprintf(stderr, "kelvara-cli campaign: %s%s\n", steps.c_str(), where.c_str());
            break;
        case CampaignEnd::Stopped:
            code = Fail("stopped" + std::string(InterruptSignal() ? " by a signal" : "") + ", " + steps + where, kExitFailure);
            break;
        case CampaignEnd::Failed:
            code = Fail(outcome.failure + "; " + steps + where, kExitFailure);
            break;
        case CampaignEnd::Refused:
            return Fail(outcome.failure, kExitUsage);
    }
    if (!outcome.restored) code = Fail("the bench was not put back: " + outcome.restoreFailure, kExitFailure);
    return code;
}

const CommandRegistrar registrar({"campaign", "sweeps at several setpoints, unattended, from a plan file",
                                  CampaignUsage(), RunCampaignCommand});

}  // namespace
}  // namespace kelvara::cli
