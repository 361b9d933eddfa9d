#pragma once
// When is the bench steady? When its drift is shown to be small, not merely hidden in noise:
// over the window, the least-squares rate of dT satisfies |rate| + 2 x (its standard error) <=
// the limit (0.1 K/min unless the plan or the command line says otherwise), and likewise U's rate
// against max(0.2 %/min of |U|, 1 mV/min). The window ends at the newest sample, is at least the
// least window long and reaches back at most to where the caller started the rule (after the
// stabilisation time, or once both sides are within tolerance): it grows with every sample until
// the rule holds, so a noisy bench just needs a longer window and a drifting one never passes.
// Windows starting a quarter of the least window apart are judged side by side, so that a bench
// that settled late is not held back by the transient at the start of its longest window. The
// sweep's steady-state gate and the campaign's wait at a setpoint use the same rule. Pure: the
// caller feeds it the samples it takes from the telemetry.
#include <deque>

#include "measure/RateFit.h"

namespace kelvara::measure {

struct SteadySample {
    double seconds = 0;  // monotonic time of the sample
    double dT = 0;       // THot - TCold, K
    double volts = 0;    // U at the run's source
};

inline constexpr double kDefaultMaxRateKPerMin = 0.1;
inline constexpr double kSteadyVoltsPctPerMin = 0.2;
inline constexpr double kSteadyVoltsFloorPerMin = 0.001;  // V/min: near 0 V a relative limit means nothing
inline constexpr double kMinSteadyWindowSeconds = 2.0;
// With no thermal time constant known, the window must cover a slow bench's drift.
inline constexpr double kUnknownTauWindowSeconds = 30.0;

struct SteadyLimits {
    double maxRateKPerMin = kDefaultMaxRateKPerMin;
    double windowSeconds = kUnknownTauWindowSeconds;  // the least the window covers; raised to 2 s
};

// The window the rule needs by default: three thermal time constants of the bench (at least 2 s),
// or 30 s when none has been measured.
double DefaultSteadyWindow(double tauSeconds);  // tau <= 0 or not finite: unknown

struct SteadyVerdict {
    bool steady = false;
    bool covered = false;          // the samples span the window
    int samples = 0;
    double spanSeconds = 0;
    double dTRate = 0;             // K/min, least squares over the window (0 until known)
    double dTRateError = 0;        // K/min, its standard error
    double uRate = 0;              // V/min
    double uRateError = 0;         // V/min
    double uLimit = 0;             // V/min, the limit U's rate was held to
    double uRatePct = 0;           // U's rate in % of |U| a minute, for the operator
};

// The rule itself over fitted lines of dT and U (seconds on the time axis). Pure.
SteadyVerdict JudgeSteady(const RateFit& dT, const RateFit& volts, const SteadyLimits& limits);

class SteadyRule {
public:
    explicit SteadyRule(SteadyLimits limits = {});
    // Samples in time order. One older than the last (a clock that jumped back) or one the board
    // could not measure (not finite) starts the window afresh.
    void Add(const SteadySample& sample);
    void Reset();
    // Steady over one of the windows; otherwise the longest window's figures (the one the
    // operator watches shrink).
    SteadyVerdict Verdict() const;
    const SteadyLimits& Limits() const { return limits_; }

    // Windows kept side by side: the whole one and the newest others, together reaching ten
    // least windows back, so a sample costs the same however long the wait.
    static constexpr int kWindows = 41;

private:
    struct Window {
        double startSeconds = 0;
        RateFit dT, volts;
    };

    SteadyLimits limits_;
    std::deque<Window> windows_;  // the oldest (the whole window) first
    double lastSeconds_ = 0;
};

}  // namespace kelvara::measure
