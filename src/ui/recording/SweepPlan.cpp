#include "ui/recording/SweepPlan.h"

namespace kelvara::recording {

std::uint8_t SweepLoadPosition(int step, int pointCount) {
    // 64-bit product: a point count raised far during a run must not overflow.
    const std::int64_t position = static_cast<std::int64_t>(step) * 255 / (pointCount - 1);
    return static_cast<std::uint8_t>(position & 0xFF);
}

bool SweepKeepsWaiting(bool running, int stabilisationSeconds, std::int64_t elapsedWholeSeconds) {
    return running && stabilisationSeconds >= elapsedWholeSeconds;
}

std::string SweepWaitText(int step, std::int64_t secondsLeft) {
    return "<P align=\"right\">point " + std::to_string(step) + " wait for <b>" + std::to_string(secondsLeft) +
           "</b> sec </P>";
}

}  // namespace kelvara::recording
