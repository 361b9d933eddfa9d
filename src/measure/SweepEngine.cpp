#include "measure/SweepEngine.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#include "measure/LoadCommand.h"
#include "measure/PointAverage.h"
#include "measure/SteadyRule.h"
#include "measure/SweepPlan.h"

namespace kelvara::measure {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest a wait goes without looking at the stop flag: telemetry normally wakes the engine
// ten times a second, this covers a board that sends none.
constexpr std::chrono::milliseconds kStopCheck = 50ms;

// Board time of `time` later than `than`, across the 32-bit millisecond counter's wrap.
bool BoardTimeAfter(std::uint32_t time, std::uint32_t than) {
    return static_cast<std::int32_t>(time - than) > 0;
}

class Run {
public:
    Run(BenchPort& bench, const SweepOptions& options, const std::atomic<bool>& stop, const SweepObserver& observer)
        : bench_(bench), options_(options), stop_(stop), observer_(observer) {
        // A "second" of no length would never let a whole one pass.
        options_.second = std::max(options_.second, std::chrono::milliseconds(1));
    }

    SweepOutcome Go() {
        const TelemetrySnapshot start = bench_.Snapshot();
        newest_ = start.Time;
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
    // What a telemetry line that arrives is for.
    enum class Phase { Settling, Gating, Averaging };

    int PointsNow() const { return options_.live ? options_.live->points.load() : options_.points; }
    int SettleNow() const { return options_.live ? options_.live->settleSeconds.load() : options_.settleSeconds; }
    bool Stopped() const { return stop_.load() || outcome_.end == SweepEnd::Failed; }

    // Time since `from` in the run's "seconds".
    double SecondsSince(Clock::time_point from) const {
        return std::chrono::duration<double>(Clock::now() - from) / std::chrono::duration<double>(options_.second);
    }
    long long WholeSecondsSince(Clock::time_point from) const {
        return WholeSweepSeconds(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from), options_.second);
    }
    Clock::duration RunSeconds(double seconds) const {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.second) * seconds);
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
            const std::uint8_t position = static_cast<std::size_t>(step) < options_.positions.size()
                                              ? options_.positions[static_cast<std::size_t>(step)]
                                              : SweepLoadPosition(step, options_.points);
            Send(LoadCommandText(position));
            if (observer_.loadMoved) observer_.loadMoved(step, position);
            const Clock::time_point t0 = Clock::now();
            // Only lines the board makes from here on belong to this step.
            const std::uint32_t confirmed = bench_.Snapshot().Time;
            if (BoardTimeAfter(confirmed, newest_)) newest_ = confirmed;
            phase_ = Phase::Settling;
            steady_ = SteadyRule(options_.steadyLimits);
            gateRate_.reset();
            if (!(options_.unattended ? WaitExactly(step, t0) : WaitOutStabilisation(step, t0))) break;
            const bool settled = options_.steady ? WaitForSteadyState(step, t0) : true;
            if (Stopped()) break;
            SweepPoint point;
            point.index = step;
            point.loadLevel = position;
            if (options_.unattended) {
                if (!Average(step, t0)) {
                    if (!stop_.load()) FailSilent(step, position);
                    break;
                }
                AverageLines(lines_, point);
            } else {
                point.values = bench_.Snapshot();
            }
            if (gateRate_) point.dTRatePerMin = *gateRate_;
            point.settled = settled;
            point.waitSeconds = SecondsSince(t0);
            if (observer_.point) observer_.point(point);
            outcome_.run.points.push_back(point);
        }
        if (stop_.load() && outcome_.end == SweepEnd::Completed) outcome_.end = SweepEnd::Stopped;
    }

    void FailSilent(int step, std::uint8_t position) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", options_.freshLimitSeconds);
        Fail("point " + std::to_string(step) + " (load " + std::to_string(position) +
             ") was not taken: the board sent no telemetry newer than its load command for " + limit + " s");
        outcome_.silentBoard = true;
    }

    // Wakes on the next telemetry line or at `until`, whichever is first, and at least every
    // kStopCheck.
    void WaitStep(Clock::time_point until, Clock::time_point t0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + 1ms;
        const auto wait = std::clamp(left, 1ms, kStopCheck);
        if (bench_.WaitForTelemetry(wait)) TakeLine(t0);
    }

    // A line the board made after the newest one already seen goes to what the step is doing; a
    // value table that has not moved on (a silent board, the link lost) is no new line.
    void TakeLine(Clock::time_point t0) {
        const TelemetrySnapshot values = bench_.Snapshot();
        if (!BoardTimeAfter(values.Time, newest_)) return;
        newest_ = values.Time;
        lastFresh_ = Clock::now();
        const double seconds = SecondsSince(t0);
        if (phase_ == Phase::Gating) {
            SweepPoint probe;
            probe.values = values;
            steady_.Add({seconds, static_cast<double>(values.THot) - values.TCold, PointVolts(probe, options_.source)});
        } else if (phase_ == Phase::Averaging) {
            lines_.push_back({seconds, values});
        }
    }

    // Unattended and waiting past the stabilisation time: no new line for too long.
    bool Silent() const {
        return options_.unattended && Clock::now() - lastFresh_ > RunSeconds(options_.freshLimitSeconds);
    }

    void ReportCountdown(int step, long long left) {
        if (!observer_.progress) return;
        SweepProgress progress;
        progress.step = step;
        progress.points = PointsNow();
        progress.secondsLeft = left;
        observer_.progress(progress);
    }

    // The window's stabilisation time, counted down in whole seconds until the count has passed
    // 0; false when the run was stopped.
    bool WaitOutStabilisation(int step, Clock::time_point t0) {
        long long elapsed = 0;
        long long shown = -1;
        while (SweepKeepsWaiting(!Stopped(), SettleNow(), elapsed)) {
            const long long left = SettleNow() - elapsed;
            if (left != shown) ReportCountdown(step, left);
            shown = left;
            WaitStep(t0 + options_.second * (elapsed + 1), t0);
            elapsed = WholeSecondsSince(t0);
        }
        return !Stopped();
    }

    // The stabilisation time exactly, counted down in whole seconds; false when stopped.
    bool WaitExactly(int step, Clock::time_point t0) {
        long long shown = -1;
        for (;;) {
            if (Stopped()) return false;
            const long long settle = std::max(0, SettleNow());
            const long long elapsed = WholeSecondsSince(t0);
            if (SecondsSince(t0) >= static_cast<double>(settle)) break;
            const long long left = settle - elapsed;
            if (left != shown) ReportCountdown(step, left);
            shown = left;
            WaitStep(t0 + options_.second * std::min(settle, elapsed + 1), t0);
        }
        lastFresh_ = Clock::now();
        return true;
    }

    // After the stabilisation time: until the rule finds the bench steady or the maximum wait has
    // passed (then the point is taken, not settled).
    bool WaitForSteadyState(int step, Clock::time_point t0) {
        phase_ = Phase::Gating;
        const Clock::time_point limit = Clock::now() + options_.second * std::max(0, options_.maxWaitSeconds);
        bool steady = false;
        SteadyVerdict verdict;
        while (!Stopped() && !Silent()) {
            verdict = steady_.Verdict();
            if (verdict.steady || Clock::now() >= limit) {
                steady = verdict.steady;
                break;
            }
            if (observer_.progress) {
                SweepProgress progress;
                progress.step = step;
                progress.points = PointsNow();
                progress.waitingForSteady = true;
                progress.dTRate = verdict.dTRate;
                progress.uRatePct = verdict.uRatePct;
                observer_.progress(progress);
            }
            WaitStep(limit, t0);
        }
        if (verdict.samples >= 3) gateRate_ = verdict.dTRate;
        return steady;
    }

    // Unattended: the fresh lines over the averaging time, at least one; false when stopped or the
    // board fell silent.
    bool Average(int step, Clock::time_point t0) {
        phase_ = Phase::Averaging;
        lines_.clear();
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = start + RunSeconds(std::max(0.0, options_.averageSeconds));
        if (observer_.progress) {
            SweepProgress progress;
            progress.step = step;
            progress.points = PointsNow();
            progress.averaging = true;
            observer_.progress(progress);
        }
        while (!Stopped()) {
            const Clock::time_point now = Clock::now();
            if (now >= end && !lines_.empty()) return true;
            if (Silent()) return false;
            WaitStep(now >= end ? now + kStopCheck : end, t0);
        }
        return false;
    }

    BenchPort& bench_;
    SweepOptions options_;
    const std::atomic<bool>& stop_;
    const SweepObserver& observer_;
    SteadyRule steady_;
    Phase phase_ = Phase::Settling;
    std::uint32_t newest_ = 0;                 // board time of the newest line taken or seen
    Clock::time_point lastFresh_{};            // when the newest fresh line came
    std::vector<TimedLine> lines_;
    std::optional<double> gateRate_;           // K/min over the gate's window
    SweepOutcome outcome_;
};

}  // namespace

SweepOptions UnattendedSweepOptions() {
    SweepOptions options;
    options.failOnUnconfirmedCommand = true;
    options.unattended = true;
    return options;
}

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
