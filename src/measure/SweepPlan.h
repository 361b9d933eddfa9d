#pragma once
// The volt-ampere sweep's arithmetic: where the load goes at each step, how long a step waits
// and what the progress text says.
#include <chrono>
#include <cstdint>
#include <string>

#include "measure/RunLimits.h"

namespace kelvara::measure {

// The smallest point count that defines a step size.
inline constexpr int kMinSweepPoints = kPointsRange.min;

// Load position of step i of a sweep planned with n points (n >= 2): (i * 255) / (n - 1),
// truncated, keeping the low 8 bits (a step beyond n - 1, reached when the operator raises the
// point count during a run, wraps).
std::uint8_t SweepLoadPosition(int step, int pointCount);

// A step keeps waiting while the run goes on and the whole seconds elapsed have not passed the
// stabilisation time: a time of 2 s waits until 3 whole seconds have elapsed.
bool SweepKeepsWaiting(bool running, int stabilisationSeconds, std::int64_t elapsedWholeSeconds);

// Whole "seconds" in an elapsed time (truncated); a "second" is shorter than 1000 ms in tests.
long long WholeSweepSeconds(std::chrono::milliseconds elapsed, std::chrono::milliseconds second);

// The status text shown while step `step` waits, with the seconds still to go.
std::string SweepWaitText(int step, std::int64_t secondsLeft);

// The status text while step `step` waits for steady state, with the rates over the gate's window.
std::string SweepSteadyText(int step, double dTRateKPerMin, double uRatePctPerMin);

}  // namespace kelvara::measure
