/*
 * Turns the board's stored limits and couple count into values that mark when the board gave none.
 */
#include "measure/BoardFacts.h"

namespace kelvara::measure {

std::optional<SetpointLimits> ReportedLimits(float hotMin, float hotMax, float coldMin, float coldMax) {
    // Only all four at zero counts as no answer; a single non-zero limit keeps all four as they
    // are.
    if (hotMin == 0 && hotMax == 0 && coldMin == 0 && coldMax == 0) return std::nullopt;
    return SetpointLimits{hotMin, hotMax, coldMin, coldMax};
}

int CouplesOrDefault(int n) { return n > 0 ? n : kDefaultCouples; }

}  // namespace kelvara::measure
