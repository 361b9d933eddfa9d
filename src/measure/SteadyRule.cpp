/*
 * Implements the steady-state rule. JudgeSteady tests one pair of fitted lines. SteadyRule feeds
 * each sample into staggered windows of RateFit lines, and Verdict judges them oldest first.
 * Samples must come in time order.
 */
#include "measure/SteadyRule.h"

#include <algorithm>
#include <cmath>

namespace kelvara::measure {

double DefaultSteadyWindow(double tauSeconds) {
    // A known tau gives three time constants: 5 s gives 15 s, while 0.5 s gives 1.5 s, raised to 2
    // s.
    if (!std::isfinite(tauSeconds) || tauSeconds <= 0) return kUnknownTauWindowSeconds;
    return std::max(3 * tauSeconds, kMinSteadyWindowSeconds);
}

SteadyVerdict JudgeSteady(const RateFit& dT, const RateFit& volts, const SteadyLimits& limits) {
    SteadyVerdict v;
    v.samples = dT.Count();
    v.spanSeconds = dT.SpanSeconds();
    v.covered = v.spanSeconds >= std::max(limits.windowSeconds, kMinSteadyWindowSeconds);
    const auto dTRate = dT.Rate(), dTError = dT.RateError();
    const auto uRate = volts.Rate(), uError = volts.RateError();
    const double magnitude = std::fabs(volts.Mean());
    // The limit is relative with a floor. At |U| = 2 V it is 0.004 V/min; at 0.3 V, 0.0006 would
    // fall below 0.001, so 0.001 applies.
    v.uLimit = std::max(kSteadyVoltsPctPerMin / 100 * magnitude, kSteadyVoltsFloorPerMin);
    // Without a rate and its error, the verdict stays not steady and its rates stay 0.
    if (!dTRate || !dTError || !uRate || !uError) return v;
    // The fits' rates are per second, and the limits are per minute.
    v.dTRate = *dTRate * 60;
    v.dTRateError = *dTError * 60;
    v.uRate = *uRate * 60;
    v.uRateError = *uError * 60;
    v.uRatePct = magnitude > 0 ? 100 * v.uRate / magnitude : 0;
    v.steady = v.covered && std::fabs(v.dTRate) + 2 * v.dTRateError <= limits.maxRateKPerMin &&
               std::fabs(v.uRate) + 2 * v.uRateError <= v.uLimit;
    return v;
}

SteadyRule::SteadyRule(SteadyLimits limits) : limits_(limits) {}

void SteadyRule::Add(const SteadySample& sample) {
    const bool finite = std::isfinite(sample.dT) && std::isfinite(sample.volts) && std::isfinite(sample.seconds);
    // A non-finite sample resets and is dropped. A backward one resets and then starts the new
    // window.
    if (!finite || (!windows_.empty() && sample.seconds < lastSeconds_)) Reset();
    if (!finite) return;
    // A new window opens every quarter of the least window: every 7.5 s for 30 s.
    const double spacing = std::max(limits_.windowSeconds, kMinSteadyWindowSeconds) / 4;
    if (windows_.empty() || sample.seconds >= windows_.back().startSeconds + spacing) {
        windows_.push_back(Window{sample.seconds, {}, {}});
        // The whole window stays; the oldest of the others goes.
        if (static_cast<int>(windows_.size()) > kWindows) windows_.erase(windows_.begin() + 1);
    }
    // Every sample enters every window, so each one costs at most kWindows fits.
    for (Window& w : windows_) {
        w.dT.Add(sample.seconds, sample.dT);
        w.volts.Add(sample.seconds, sample.volts);
    }
    lastSeconds_ = sample.seconds;
}

void SteadyRule::Reset() {
    windows_.clear();
    lastSeconds_ = 0;
}

SteadyVerdict SteadyRule::Verdict() const {
    if (windows_.empty()) return JudgeSteady(RateFit{}, RateFit{}, limits_);
    for (const Window& w : windows_) {
        const SteadyVerdict v = JudgeSteady(w.dT, w.volts, limits_);
        if (v.steady) return v;
        // Windows are ordered oldest first, so every later one spans less time.
        if (!v.covered) break;  // the later ones are shorter still
    }
    // When none passes, the longest window's figures are reported.
    return JudgeSteady(windows_.front().dT, windows_.front().volts, limits_);
}

}  // namespace kelvara::measure
