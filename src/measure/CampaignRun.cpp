// RunCampaign: the steps of a plan, one after the other, on the calling thread.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "measure/ApproachTimer.h"
#include "measure/BenchRestore.h"
#include "measure/CampaignBenchState.h"
#include "measure/CampaignEngine.h"
#include "measure/LoadCommand.h"
#include "measure/ResultFiles.h"
#include "measure/SteadyRule.h"
#include "measure/SweepEngine.h"

namespace kelvara::measure {
namespace {

using Clock = std::chrono::steady_clock;

// How each stage of a step ended. LinkLost: the board went away, or fell silent with the link up;
// the step is taken up again once it is back.
enum class Stage { Done, Stopped, Failed, LinkLost };

std::string Celsius(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f C", value);
    return buffer;
}

std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

class CampaignRun {
public:
    CampaignRun(BenchPort& bench, const CampaignOptions& options, const std::atomic<bool>& stop,
                const CampaignObserver& observer, ResultFiles* files)
        : bench_(bench), options_(options), plan_(options.plan), stop_(stop), observer_(observer), files_(files) {}

    CampaignOutcome Run() {
        if (auto refusal = Refusal()) {
            outcome_.end = CampaignEnd::Refused;
            outcome_.failure = *refusal;
            return outcome_;
        }
        before_ = SettingsOf(bench_.Snapshot());
        outcome_.before = before_;
        start_ = Clock::now();
        progress_.steps = static_cast<int>(plan_.steps.size());
        progress_.points = plan_.points;

        Stage stage = Stage::Done;
        for (step_ = 0; step_ < static_cast<int>(plan_.steps.size()); ++step_) {
            stage = RunStep();
            if (stage == Stage::Done) FinishStep();
            if (failed_) stage = Stage::Failed;
            if (stage != Stage::Done) break;
        }
        outcome_.end = stage == Stage::Done ? CampaignEnd::Completed
                       : stage == Stage::Stopped ? CampaignEnd::Stopped
                                                 : CampaignEnd::Failed;
        outcome_.failure = failure_;
        Restore();
        return outcome_;
    }

private:
    // Everything that refuses the campaign before a command is sent.
    std::optional<std::string> Refusal() {
        const std::vector<std::string> problems = CheckPlanAgainstLimits(plan_, options_.limits);
        if (!problems.empty()) {
            std::string text = "the plan does not fit the board: ";
            for (std::size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
            return text;
        }
        if (!bench_.Connected()) return std::string("no board is connected");
        // The settings to put back are read from the board's own telemetry, never from defaults.
        if (!bench_.WaitForTelemetry(options_.second * 5))
            return std::string("no telemetry from the board: its setpoints and regulator states are unknown");
        return std::nullopt;
    }

    std::string StepName() const {
        const CampaignStep& s = plan_.steps[step_];
        return "step " + std::to_string(step_ + 1) + " (HOT " + Number(s.hotC) + " C, COLD " + Number(s.coldC) + " C)";
    }

    double PlanSeconds(Clock::time_point since) const {
        return std::chrono::duration<double>(Clock::now() - since) /
               std::chrono::duration<double>(options_.second);
    }

    std::chrono::milliseconds Tick() const { return std::min(options_.second, std::chrono::milliseconds(250)); }

    Stage RunStep() {
        const CampaignStep& s = plan_.steps[step_];
        run_ = SweepRun{};
        run_.source = plan_.source;
        run_.couples = options_.couples;
        run_.uncertainty = options_.uncertainty;
        run_.hotSetC = s.hotC;
        run_.coldSetC = s.coldC;
        stepStart_ = Clock::now();
        stepTau_.reset();
        for (;;) {
            Stage stage = StartStep();
            if (stage == Stage::Done) stage = AwaitSetpoints();
            if (stage == Stage::Done) stage = Sweep();
            if (stage != Stage::LinkLost) return stage;
            stage = AwaitLink();
            if (stage != Stage::Done) return stage;
        }
    }

    void FinishStep() {
        const RunResults results = AnalyzeRun(run_);
        if (files_ && !files_->AddResults(step_ + 1, run_, results)) {
            Fail(StepName() + ": the results could not be written: " + files_->Error());
            return;
        }
        outcome_.runs.push_back(run_);
        outcome_.results.push_back(results);
        stepSeconds_.push_back(PlanSeconds(stepStart_));
        if (observer_.stepDone) observer_.stepDone(step_, run_, results);
    }

    void Fail(std::string why) {
        failed_ = true;
        failure_ = std::move(why);
    }

    // A command the board does not confirm is tried once more after the next telemetry line, since
    // the link check may notice a lost link only a moment after the command failed.
    Stage Send(const std::string& command) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (bench_.SendCommand(command)) return Stage::Done;
            if (!bench_.Connected()) return Stage::LinkLost;
            bench_.WaitForTelemetry(std::chrono::milliseconds(1000));
            if (!bench_.Connected()) return Stage::LinkLost;
        }
        Fail(StepName() + ": the board did not confirm \"" + command + "\"");
        return Stage::Failed;
    }

    Stage StartStep() {
        if (stop_) return Stage::Stopped;
        Report(CampaignPhase::Reaching);
        const CampaignStep& s = plan_.steps[step_];
        for (const std::string& command : {kPcModeCommand, SetpointCommand(0, s.hotC), SetpointCommand(1, s.coldC)}) {
            if (Stage stage = Send(command); stage != Stage::Done) return stage;
        }
        const BenchSettings now = SettingsOf(bench_.Snapshot());
        if (!now.hotRunning) {
            if (Stage stage = Send(RegulatorCommand(0, true)); stage != Stage::Done) return stage;
            started_.hot = true;
        }
        if (!now.coldRunning) {
            if (Stage stage = Send(RegulatorCommand(1, true)); stage != Stage::Done) return stage;
            started_.cold = true;
        }
        return Stage::Done;
    }

    // The steady rule's limits for this step: the plan's window, or three thermal time constants
    // of the bench as this campaign has measured them.
    SteadyLimits Limits() const {
        SteadyLimits limits;
        limits.maxRateKPerMin = plan_.maxRateKPerMin;
        limits.windowSeconds = plan_.windowSeconds > 0 ? plan_.windowSeconds : DefaultSteadyWindow(tau_.value_or(0));
        return limits;
    }

    // Both sides within the tolerance of their setpoints, and dT and U shown steady by the steady
    // rule while they are (its window starts, afresh, whenever both are within tolerance). On the
    // way the blocks' approach gives the bench's thermal time constant.
    Stage AwaitSetpoints() {
        const CampaignStep& s = plan_.steps[step_];
        SteadyRule rule(Limits());
        const auto deadline = Clock::now() + options_.second * plan_.reachTimeoutSeconds;
        bool seen = false;
        bool inTolerance = false;
        ApproachTimer hot, cold;
        std::uint32_t newest = bench_.Snapshot().Time;
        SteadyVerdict verdict;
        TelemetrySnapshot last;
        for (;;) {
            if (stop_) return Stage::Stopped;
            if (!bench_.Connected()) return Stage::LinkLost;
            const bool line = bench_.WaitForTelemetry(Tick());
            if (Clock::now() > deadline) {
                Fail(ReachFailure(seen, inTolerance, last, verdict));
                return Stage::Failed;
            }
            if (!line) continue;
            last = bench_.Snapshot();
            // A value table that has not moved on is no new sample for the rule.
            if (static_cast<std::int32_t>(last.Time - newest) <= 0) continue;
            newest = last.Time;
            seen = true;
            const double now = PlanSeconds(stepStart_);
            hot.Add(now, last.THot, s.hotC);
            cold.Add(now, last.TCold, s.coldC);
            for (const ApproachTimer* side : {&hot, &cold})
                if (side->Tau() && (!stepTau_ || *side->Tau() > *stepTau_)) stepTau_ = side->Tau();
            inTolerance = std::fabs(last.THot - s.hotC) <= plan_.toleranceK &&
                          std::fabs(last.TCold - s.coldC) <= plan_.toleranceK;
            if (!inTolerance) {
                if (stepTau_) tau_ = stepTau_;
                rule = SteadyRule(Limits());
                verdict = SteadyVerdict{};
            } else {
                const double volts = plan_.source == Source::Load ? last.ULoad : last.UGen;
                rule.Add(SteadySample{now, last.THot - last.TCold, volts});
                verdict = rule.Verdict();
            }
            progress_.dTRate = verdict.samples >= 3 ? std::optional<double>(verdict.dTRate) : std::nullopt;
            Report(inTolerance ? CampaignPhase::Settling : CampaignPhase::Reaching, &last);
            if (inTolerance && verdict.steady) {
                if (stepTau_) tau_ = stepTau_;
                if (!reachSeconds_) reachSeconds_ = PlanSeconds(stepStart_);
                return Stage::Done;
            }
        }
    }

    std::string ReachFailure(bool seen, bool inTolerance, const TelemetrySnapshot& last, const SteadyVerdict& verdict) const {
        const CampaignStep& s = plan_.steps[step_];
        std::string text = StepName() + ": not at its setpoints within " + std::to_string(plan_.reachTimeoutSeconds) + " s: ";
        if (!seen) return text + "no telemetry from the board";
        if (inTolerance) {
            return text + "dT and U were not shown steady (dT " + Number(verdict.dTRate) + " +/- " +
                   Number(verdict.dTRateError) + " K/min, U " + Number(verdict.uRate * 1000) + " +/- " +
                   Number(verdict.uRateError * 1000) + " mV/min over " + Number(verdict.spanSeconds) + " s; limits " +
                   Number(plan_.maxRateKPerMin) + " K/min, " + Number(verdict.uLimit * 1000) + " mV/min)";
        }
        std::string missed;
        const std::string tolerance = " is not within " + Number(plan_.toleranceK) + " K of ";
        if (std::fabs(last.THot - s.hotC) > plan_.toleranceK) missed = "THot " + Celsius(last.THot) + tolerance + Celsius(s.hotC);
        if (std::fabs(last.TCold - s.coldC) > plan_.toleranceK)
            missed += (missed.empty() ? "" : ", ") + std::string("TCold ") + Celsius(last.TCold) + tolerance + Celsius(s.coldC);
        return text + missed;
    }

    // One sweep, or the rest of one: points the step already has are taken again on the way (the
    // load moves through the same positions) but neither kept nor passed on a second time.
    Stage Sweep() {
        const std::size_t have = run_.points.size();
        if (have >= static_cast<std::size_t>(plan_.points)) return Stage::Done;
        // Unattended, a load position the board did not take must not pass for a point, nor must
        // readings from before it; a lost link or a silent board ends the sweep at once and the
        // step is taken up again when the board is back.
        SweepOptions sweep = UnattendedSweepOptions();
        sweep.points = plan_.points;
        sweep.settleSeconds = plan_.settleSeconds;
        sweep.steady = plan_.steady;
        sweep.maxWaitSeconds = plan_.maxWaitSeconds;
        sweep.steadyLimits = Limits();
        sweep.averageSeconds = plan_.averageSeconds;
        sweep.source = plan_.source;
        sweep.couples = options_.couples;
        sweep.second = options_.second;
        sweep.firstPoint = static_cast<int>(run_.points.size());

        std::atomic<bool> sweepStop{false};
        std::atomic<bool> linkDropped{false};
        bool writeFailed = false;
        SweepObserver watch;
        watch.progress = [&](const SweepProgress& p) {
            progress_.point = p.step;
            progress_.pointSecondsLeft = p.secondsLeft;
            progress_.dTRate = p.waitingForSteady ? std::optional<double>(p.dTRate) : std::nullopt;
            Report(CampaignPhase::Sweeping);
            if (stop_) sweepStop = true;
            if (!bench_.Connected()) {
                linkDropped = true;
                sweepStop = true;
            }
        };
        watch.point = [&](const SweepPoint& point) {
            if (stop_) {  // asked to stop while this point's wait ended: it is not kept
                sweepStop = true;
                return;
            }
            // A point read while the link was down holds the values from before the loss.
            if (linkDropped || !bench_.Connected()) {
                linkDropped = true;
                sweepStop = true;
                return;
            }
            if (point.index != static_cast<int>(run_.points.size())) return;  // kept before the loss
            run_.points.push_back(point);
            if (files_ && !files_->AddPoint(step_ + 1, run_, run_.points.size() - 1)) {
                Fail(StepName() + ": the point could not be written: " + files_->Error());
                writeFailed = true;
                sweepStop = true;
            }
            if (observer_.point) observer_.point(step_, point);
        };
        const SweepOutcome outcome = RunSweep(bench_, sweep, sweepStop, watch);
        if (writeFailed) return Stage::Failed;
        if (run_.points.size() >= static_cast<std::size_t>(plan_.points)) return Stage::Done;
        if (stop_) return Stage::Stopped;
        if (linkDropped || !bench_.Connected()) return Stage::LinkLost;
        if (outcome.silentBoard) {
            silentSince_ = Clock::now();
            return Stage::LinkLost;
        }
        if (outcome.end == SweepEnd::Failed) {
            Fail(StepName() + ": the sweep failed: " + outcome.failure);
            return Stage::Failed;
        }
        Fail(StepName() + ": the sweep ended after " + std::to_string(run_.points.size()) + " of " +
             std::to_string(plan_.points) + " points");
        return Stage::Failed;
    }

    // Paused until the board is back and sends telemetry again (Done), Stop, or the limit
    // (Failed). A board that fell silent with the link up counts from when the sweep found it so.
    Stage AwaitLink() {
        const auto since = silentSince_.value_or(Clock::now());
        const bool silent = silentSince_.has_value();
        silentSince_.reset();
        for (;;) {
            if (stop_) return Stage::Stopped;
            if (Clock::now() - since > options_.linkLossLimit) {
                const auto limit = std::chrono::duration_cast<std::chrono::seconds>(options_.linkLossLimit).count();
                Fail(StepName() + (silent ? ": the board sent no telemetry for more than "
                                          : ": the link to the board was lost for more than ") +
                     std::to_string(limit) + " s");
                return Stage::Failed;
            }
            Report(CampaignPhase::LinkLost);
            const std::uint32_t before = bench_.Snapshot().Time;
            if (bench_.WaitForTelemetry(Tick()) && bench_.Connected() &&
                static_cast<std::int32_t>(bench_.Snapshot().Time - before) > 0)
                return Stage::Done;
        }
    }

    // The link may be gone right now: SendRestoreCommands waits for the board (bounded) before
    // it gives up, since a bench left regulating at the last step is what must not happen.
    void Restore() {
        Report(CampaignPhase::Restoring);
        const auto commands = RestoreCommands(before_, SettingsOf(bench_.Snapshot()), started_, plan_.leaveAtLastStep);
        const RestoreReport report = SendRestoreCommands(bench_, commands, {options_.reconnectWait, options_.hurry});
        outcome_.restored = report.unconfirmed.empty();
        if (outcome_.restored) return;
        const bool loadOn = report.unconfirmed.front() == kLoadOffCommand;
        outcome_.restoreFailure = std::string(report.linkLost ? "the link to the board is lost" : "the board did not confirm") +
                                  ": " + QuotedCommands(report.unconfirmed) + " could not be put back" +
                                  (loadOn ? "; " + LoadMayBeOnText(bench_.Snapshot().LoadLevel, "as the board last reported it") : "");
        outcome_.restoreCommands = commands;
    }

    void Report(CampaignPhase phase, const TelemetrySnapshot* values = nullptr) {
        if (!observer_.progress) return;
        const TelemetrySnapshot snapshot = values ? *values : bench_.Snapshot();
        const int step = std::min(step_, static_cast<int>(plan_.steps.size()) - 1);
        progress_.step = step;
        progress_.phase = phase;
        progress_.tHot = snapshot.THot;
        progress_.tCold = snapshot.TCold;
        progress_.hotSetC = plan_.steps[step].hotC;
        progress_.coldSetC = plan_.steps[step].coldC;
        if (phase != CampaignPhase::Sweeping) progress_.pointSecondsLeft = 0;
        progress_.elapsedSeconds = PlanSeconds(start_);
        progress_.secondsLeft = SecondsLeft(phase);
        observer_.progress(progress_);
    }

    // From what the campaign has seen so far: the mean of the steps done, or before the first is
    // done, the first wait for the setpoints plus a sweep's nominal length (the stabilisation and
    // averaging times of each point, and a tenth of a second for its load command).
    std::optional<double> SecondsLeft(CampaignPhase phase) const {
        const double pointSeconds = plan_.settleSeconds + plan_.averageSeconds + 0.1;
        const double sweepSeconds = plan_.points * pointSeconds;
        const int after = static_cast<int>(plan_.steps.size()) - step_ - 1;
        if (phase == CampaignPhase::Restoring) return 0.0;
        std::optional<double> perStep;
        if (!stepSeconds_.empty()) {
            double sum = 0;
            for (double s : stepSeconds_) sum += s;
            perStep = sum / static_cast<double>(stepSeconds_.size());
        } else if (reachSeconds_) {
            perStep = *reachSeconds_ + sweepSeconds;
        }
        double thisStep;
        if (phase == CampaignPhase::Sweeping)
            thisStep = std::max(0.0, (plan_.points - progress_.point) * pointSeconds);
        else if (perStep)
            thisStep = std::max(sweepSeconds, *perStep - PlanSeconds(stepStart_));
        else
            return std::nullopt;
        if (!perStep) return after == 0 ? std::optional<double>(thisStep) : std::nullopt;
        return thisStep + after * *perStep;
    }

    BenchPort& bench_;
    const CampaignOptions& options_;
    const CampaignPlan& plan_;
    const std::atomic<bool>& stop_;
    const CampaignObserver& observer_;
    ResultFiles* files_;

    CampaignOutcome outcome_;
    BenchSettings before_;
    RegulatorsStarted started_;
    Clock::time_point start_{}, stepStart_{};
    int step_ = 0;
    SweepRun run_;
    bool failed_ = false;
    std::string failure_;
    CampaignProgress progress_;
    std::vector<double> stepSeconds_;
    std::optional<double> reachSeconds_;
    std::optional<double> tau_;       // the bench's thermal time constant, plan seconds, once measured
    std::optional<double> stepTau_;   // measured during this step's approach
    std::optional<Clock::time_point> silentSince_;
};

}  // namespace

CampaignOutcome RunCampaign(BenchPort& bench, const CampaignOptions& options, const std::atomic<bool>& stop,
                            const CampaignObserver& observer, ResultFiles* files) {
    return CampaignRun(bench, options, stop, observer, files).Run();
}

}  // namespace kelvara::measure
