/*
 * Decides from pass timing whether the Read routine holds off before its next data wait.
 */
#include "Advanced/Device/ReadPacing.h"

namespace kelvara {

void ReadPacing::PassBegins(Clock::time_point waitBegan, Clock::time_point now) {
    const bool soonAfterLast = passed_ && now - lastPass_ < holdOff_;
    const bool keptWaiting = heldOff_ && now - waitBegan < kFoundWaiting;
    busy_ = soonAfterLast || keptWaiting;
    passed_ = true;
    lastPass_ = now;
    heldOff_ = false;
}

std::chrono::milliseconds ReadPacing::HoldOff(Clock::time_point now, bool commandUnderWay) {
    heldOff_ = false;
    if (!busy_ || commandUnderWay) return std::chrono::milliseconds(0);
    // Example: with a 25 ms hold-off and the last pass 10 ms ago, the routine holds off 15 ms,
    // rounded up to whole milliseconds.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(lastPass_ + holdOff_ - now);
    if (left <= std::chrono::milliseconds(0)) return std::chrono::milliseconds(0);
    heldOff_ = true;
    return left;
}

}  // namespace kelvara
