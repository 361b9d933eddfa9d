#include "measure/SteadyRule.h"

#include <algorithm>
#include <cmath>

namespace kelvara::measure {

namespace {

bool Finite(const SteadySample& s) { return std::isfinite(s.dT) && std::isfinite(s.volts); }

}  // namespace

void SteadyRule::Extreme::Push(long long sequence, double value) {
    while (!entries_.empty() && (largest_ ? entries_.back().second <= value : entries_.back().second >= value))
        entries_.pop_back();
    entries_.emplace_back(sequence, value);
}

void SteadyRule::Extreme::DropBefore(long long sequence) {
    while (!entries_.empty() && entries_.front().first < sequence) entries_.pop_front();
}

SteadyRule::SteadyRule(double windowSeconds) : window_(std::max(windowSeconds, kMinSteadyWindowSeconds)) {}

void SteadyRule::Add(const SteadySample& sample) {
    if (!samples_.empty() && sample.seconds < samples_.back().seconds) Reset();
    const long long sequence = firstSequence_ + static_cast<long long>(samples_.size());
    samples_.push_back(sample);
    if (Finite(sample)) {
        minDT_.Push(sequence, sample.dT);
        maxDT_.Push(sequence, sample.dT);
        minU_.Push(sequence, sample.volts);
        maxU_.Push(sequence, sample.volts);
        sumMagnitude_ += std::fabs(sample.volts);
        ++finite_;
    } else {
        ++nonFinite_;
    }
    // Keep one sample at or before the window's start, so that coverage can be told.
    const double start = sample.seconds - window_;
    while (samples_.size() > 1 && samples_[1].seconds <= start) Drop();
}

void SteadyRule::Drop() {
    const SteadySample& old = samples_.front();
    if (Finite(old)) {
        sumMagnitude_ -= std::fabs(old.volts);
        --finite_;
    } else {
        --nonFinite_;
    }
    samples_.pop_front();
    ++firstSequence_;
    for (Extreme* e : {&minDT_, &maxDT_, &minU_, &maxU_}) e->DropBefore(firstSequence_);
    if (finite_ == 0) sumMagnitude_ = 0;  // no rounding left over from samples long gone
}

void SteadyRule::Reset() {
    samples_.clear();
    firstSequence_ = 0;
    for (Extreme* e : {&minDT_, &maxDT_, &minU_, &maxU_}) e->Clear();
    sumMagnitude_ = 0;
    finite_ = nonFinite_ = 0;
}

SteadyVerdict SteadyRule::Verdict() const {
    SteadyVerdict verdict;
    if (finite_ == 0) return verdict;
    // The running sum may carry a rounding error far below the limits' resolution.
    const double magnitude = std::max(sumMagnitude_, 0.0) / finite_;
    verdict.dTDrift = maxDT_.Value() - minDT_.Value();
    verdict.uDriftPct = 100 * (maxU_.Value() - minU_.Value()) / std::max(magnitude, kSteadyVoltsFloor);
    const bool covered = samples_.back().seconds - samples_.front().seconds >= window_;
    // A reading the board could not make keeps the bench unsteady while it is in the window.
    verdict.steady = nonFinite_ == 0 && covered && verdict.dTDrift < kSteadyDeltaTK &&
                     verdict.uDriftPct < kSteadyVoltsPct;
    return verdict;
}

}  // namespace kelvara::measure
