#include "measure/SweepEngine.h"

#include <algorithm>
#include <exception>

#include "measure/LoadCommand.h"
#include "measure/SteadyRule.h"
#include "measure/SweepPlan.h"

namespace kelvara::measure {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest a wait goes without looking at the stop flag: telemetry normally wakes the engine
// ten times a second, this covers a board that sends none.
constexpr std::chrono::milliseconds kStopCheck = 50ms;

class Run {
public:
    Run(BenchPort& bench, const SweepOptions& options, const std::atomic<bool>& stop, const SweepObserver& observer)
        : bench_(bench), options_(options), stop_(stop), observer_(observer) {
        // A "second" of no length would never let a whole one pass.
        options_.second = std::max(options_.second, std::chrono::milliseconds(1));
    }

    SweepOutcome Go() {
        const TelemetrySnapshot start = bench_.Snapshot();
        outcome_.run.source = options_.source;
        outcome_.run.couples = options_.couples;
        outcome_.run.hotSetC = start.TSetPointHot;
        outcome_.run.coldSetC = start.TSetPointCold;
        try {
            Send(kPcModeCommand);
            if (options_.points < kMinSweepPoints) {
                Fail("The number of points must be at least " + std::to_string(kMinSweepPoints) + ".");
            } else {
                Steps();
            }
        } catch (const std::exception& e) {
            Fail(e.what());
        } catch (...) {
            Fail("The sweep failed.");
        }
        // Whatever ended the run.
        const bool off = bench_.SendCommand(kLoadOffCommand);
        outcome_.loadOff = off;
        if (observer_.loadMoved) observer_.loadMoved(-1, 0);
        if (!off && options_.failOnUnconfirmedCommand && outcome_.end != SweepEnd::Failed)
            Fail("the board did not confirm the load-off command \"" + kLoadOffCommand + "\"");
        return std::move(outcome_);
    }

private:
    int PointsNow() const { return options_.live ? options_.live->points.load() : options_.points; }
    int SettleNow() const { return options_.live ? options_.live->settleSeconds.load() : options_.settleSeconds; }
    bool Stopped() const { return stop_.load(); }

    // Time since `from` in the run's "seconds".
    double SecondsSince(Clock::time_point from) const {
        return std::chrono::duration<double>(Clock::now() - from) / std::chrono::duration<double>(options_.second);
    }
    long long WholeSecondsSince(Clock::time_point from) const {
        return WholeSweepSeconds(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from), options_.second);
    }

    void Fail(std::string why) {
        outcome_.end = SweepEnd::Failed;
        outcome_.failure = std::move(why);
    }

    void Send(const std::string& command) {
        if (bench_.SendCommand(command) || !options_.failOnUnconfirmedCommand) return;
        throw std::runtime_error(bench_.Connected() ? "the board did not confirm the command \"" + command + "\""
                                                    : "the link to the board is lost");
    }

    void Steps() {
        for (int step = std::max(0, options_.firstPoint); step < PointsNow(); ++step) {
            if (Stopped()) break;
            const std::uint8_t position = SweepLoadPosition(step, options_.points);
            Send(LoadCommandText(position));
            if (observer_.loadMoved) observer_.loadMoved(step, position);
            const Clock::time_point t0 = Clock::now();
            steady_ = SteadyRule(SettleNow());
            if (!WaitOutStabilisation(step, t0)) break;
            const bool settled = options_.steady ? WaitForSteadyState(step, t0) : true;
            if (Stopped()) break;
            SweepPoint point;
            point.index = step;
            point.loadLevel = position;
            point.values = bench_.Snapshot();
            point.settled = settled;
            point.waitSeconds = SecondsSince(t0);
            if (observer_.point) observer_.point(point);
            outcome_.run.points.push_back(point);
        }
        if (Stopped() && outcome_.end == SweepEnd::Completed) outcome_.end = SweepEnd::Stopped;
    }

    // Wakes on the next telemetry line or at `until`, whichever is first, and at least every
    // kStopCheck; a line that arrived is fed to the steady-state rule.
    void WaitStep(Clock::time_point until, Clock::time_point t0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + 1ms;
        const auto wait = std::clamp(left, 1ms, kStopCheck);
        if (bench_.WaitForTelemetry(wait) && options_.steady) AddSample(t0);
    }

    void AddSample(Clock::time_point t0) {
        const TelemetrySnapshot values = bench_.Snapshot();
        SweepPoint probe;
        probe.values = values;
        steady_.Add({SecondsSince(t0), static_cast<double>(values.THot) - values.TCold, PointVolts(probe, options_.source)});
    }

    // The stabilisation time, counted down in whole seconds; false when the run was stopped.
    bool WaitOutStabilisation(int step, Clock::time_point t0) {
        long long elapsed = 0;
        long long shown = -1;
        while (SweepKeepsWaiting(!Stopped(), SettleNow(), elapsed)) {
            const long long left = SettleNow() - elapsed;
            if (left != shown && observer_.progress) {
                SweepProgress progress;
                progress.step = step;
                progress.points = PointsNow();
                progress.secondsLeft = left;
                observer_.progress(progress);
            }
            shown = left;
            WaitStep(t0 + options_.second * (elapsed + 1), t0);
            elapsed = WholeSecondsSince(t0);
        }
        return !Stopped();
    }

    // After the stabilisation time: until the rule finds the bench steady or the maximum wait has
    // passed (then the point is taken, not settled).
    bool WaitForSteadyState(int step, Clock::time_point t0) {
        const Clock::time_point gateStart = Clock::now();
        const Clock::time_point limit = gateStart + options_.second * std::max(0, options_.maxWaitSeconds);
        while (!Stopped()) {
            const SteadyVerdict verdict = steady_.Verdict();
            if (verdict.steady) return true;
            if (Clock::now() >= limit) return false;
            if (observer_.progress) {
                SweepProgress progress;
                progress.step = step;
                progress.points = PointsNow();
                progress.waitingForSteady = true;
                progress.dTDrift = verdict.dTDrift;
                progress.uDriftPct = verdict.uDriftPct;
                observer_.progress(progress);
            }
            WaitStep(limit, t0);
        }
        return false;
    }

    BenchPort& bench_;
    SweepOptions options_;
    const std::atomic<bool>& stop_;
    const SweepObserver& observer_;
    SteadyRule steady_{kMinSteadyWindowSeconds};
    SweepOutcome outcome_;
};

}  // namespace

SweepOutcome RunSweep(BenchPort& bench, const SweepOptions& options, const std::atomic<bool>& stop,
                      const SweepObserver& observer) {
    return Run(bench, options, stop, observer).Go();
}

SweepEngine::~SweepEngine() {
    Stop();
    if (!Join(kStopLimit) && thread_.joinable()) {
        // Every wait of a run is bounded, so this returns; the bench it uses is still alive.
        thread_.join();
    }
}

bool SweepEngine::Start(BenchPort& bench, SweepOptions options, SweepObserver observer, Finished finished) {
    if (running_.load()) return false;
    if (thread_.joinable()) thread_.join();  // a run that has ended: its thread is leaving
    stop_.store(false);
    running_.store(true);
    thread_ = std::thread([this, &bench, options = std::move(options), observer = std::move(observer),
                           finished = std::move(finished)] {
        SweepOutcome outcome = RunSweep(bench, options, stop_, observer);
        if (finished) finished(outcome);
        {
            std::lock_guard lock(doneMutex_);
            running_.store(false);
        }
        done_.notify_all();
    });
    return true;
}

void SweepEngine::Stop() { stop_.store(true); }

bool SweepEngine::Join(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(doneMutex_);
        if (!done_.wait_for(lock, timeout, [this] { return !running_.load(); })) return false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

}  // namespace kelvara::measure
