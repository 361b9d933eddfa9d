/*
 * Turns a step number and point count into a byte load position, and a step's elapsed time into
 * the whole seconds its wait is tested against; it also builds the right-aligned HTML status lines
 * shown while a step waits.
 */
#include "measure/SweepPlan.h"

#include <cstdio>

namespace kelvara::measure {

// Example: step 3 of 10 points gives 765 / 9 = 85, while step 10, reached after the count was
// raised, gives 283, which is kept as 27.
std::uint8_t SweepLoadPosition(int step, int pointCount) {
    // 64-bit product: a point count raised far during a run must not overflow.
    const std::int64_t position = static_cast<std::int64_t>(step) * 255 / (pointCount - 1);
    return static_cast<std::uint8_t>(position & 0xFF);
}

long long WholeSweepSeconds(std::chrono::milliseconds elapsed, std::chrono::milliseconds second) {
    // A zero or negative "second" yields 0 instead of dividing.
    return second.count() > 0 ? elapsed.count() / second.count() : 0;
}

bool SweepKeepsWaiting(bool running, int stabilisationSeconds, std::int64_t elapsedWholeSeconds) {
    return running && stabilisationSeconds >= elapsedWholeSeconds;
}

std::string SweepWaitText(int step, std::int64_t secondsLeft) {
    return "<P align=\"right\">point " + std::to_string(step) + " wait for <b>" + std::to_string(secondsLeft) +
           "</b> sec </P>";
}

std::string SweepSteadyText(int step, double dTRateKPerMin, double uRatePctPerMin) {
    char drift[64];
    std::snprintf(drift, sizeof drift, "dT %+.3f K/min, U %+.2f %%/min", dTRateKPerMin, uRatePctPerMin);
    return "<P align=\"right\">point " + std::to_string(step) + " steady? <b>" + drift + "</b></P>";
}

}  // namespace kelvara::measure
