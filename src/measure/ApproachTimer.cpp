/*
 * The first finite reading fixes the start time and distance; later readings set tau_ once the
 * distance falls to start/e, after which every call returns at once.
 */
#include "measure/ApproachTimer.h"

#include <cmath>

namespace kelvara::measure {

void ApproachTimer::Add(double seconds, double celsius, double targetC) {
    const double distance = std::fabs(celsius - targetC);
    if (!std::isfinite(distance) || tau_) return;
    if (!started_) {
        started_ = true;
        startSeconds_ = seconds;
        startDistance_ = distance;
        return;
    }
    if (startDistance_ < kMinApproachK) return;
    // Example: starting 10 K away at 100 s, tau is set at the first reading 3.68 K or closer; at
    // 160 s it is 60.
    if (distance <= startDistance_ / std::exp(1.0)) tau_ = seconds - startSeconds_;
}

}  // namespace kelvara::measure
