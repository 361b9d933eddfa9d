/*
 * Turns the other side's setpoint and, once the board has reported them, the side's own limits
 * into the bounds a setpoint dialog checks.
 */
#include "ui/SetpointRange.h"

#include <algorithm>

namespace {

// A side whose answer has not come yet still holds 0 and 0.
bool Told(float min, float max) { return min != 0 || max != 0; }

}  // namespace

SetpointRange SetpointRangeOf(int side, const kelvara::measure::RawSetpointLimits& limits, float hotSetpoint,
                              float coldSetpoint) {
    if (side == 0) {
        const bool told = Told(limits.hotMin, limits.hotMax);
        // Example: COLD at 20 with HOT limits 30 to 150 gives HOT 30 to 150; with COLD at 40 it
        // gives 40 to 150.
        return {told ? std::max(coldSetpoint, limits.hotMin) : coldSetpoint, limits.hotMax};
    }
    const bool told = Told(limits.coldMin, limits.coldMax);
    return {limits.coldMin, told ? std::min(hotSetpoint, limits.coldMax) : hotSetpoint};
}
