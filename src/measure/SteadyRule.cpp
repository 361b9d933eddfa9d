#include "measure/SteadyRule.h"

#include <algorithm>
#include <cmath>

namespace kelvara::measure {

SteadyRule::SteadyRule(double windowSeconds) : window_(std::max(windowSeconds, kMinSteadyWindowSeconds)) {}

void SteadyRule::Add(const SteadySample& sample) {
    if (!samples_.empty() && sample.seconds < samples_.back().seconds) samples_.clear();
    samples_.push_back(sample);
    // Keep one sample at or before the window's start, so that coverage can be told.
    const double start = sample.seconds - window_;
    while (samples_.size() > 1 && samples_[1].seconds <= start) samples_.pop_front();
}

void SteadyRule::Reset() { samples_.clear(); }

SteadyVerdict SteadyRule::Verdict() const {
    SteadyVerdict verdict;
    if (samples_.empty()) return verdict;
    double minDT = INFINITY, maxDT = -INFINITY, minU = INFINITY, maxU = -INFINITY, magnitude = 0;
    int counted = 0;
    bool finite = true;
    for (const auto& s : samples_) {
        if (!std::isfinite(s.dT) || !std::isfinite(s.volts)) {
            finite = false;  // a reading the board could not make: not steady while it is in the window
            continue;
        }
        minDT = std::min(minDT, s.dT), maxDT = std::max(maxDT, s.dT);
        minU = std::min(minU, s.volts), maxU = std::max(maxU, s.volts);
        magnitude += std::fabs(s.volts);
        ++counted;
    }
    if (counted == 0) return verdict;
    magnitude /= counted;
    verdict.dTDrift = maxDT - minDT;
    verdict.uDriftPct = 100 * (maxU - minU) / std::max(magnitude, kSteadyVoltsFloor);
    const bool covered = samples_.back().seconds - samples_.front().seconds >= window_;
    verdict.steady = finite && covered && verdict.dTDrift < kSteadyDeltaTK && verdict.uDriftPct < kSteadyVoltsPct;
    return verdict;
}

}  // namespace kelvara::measure
