/*
 * Builds the one-line progress text for a running campaign: the step number and its setpoints,
 * then a part that depends on the phase, then the elapsed time and, if known, the time left.
 * Format and DurationText write into fixed buffers with snprintf, which cuts off any longer text.
 */
#include "measure/CampaignProgressText.h"

#include <cmath>
#include <cstdio>

namespace kelvara::measure {
namespace {

// The pattern may use up to two doubles; b defaults to 0 for patterns that use only one.
std::string Format(const char* pattern, double a, double b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

}  // namespace

std::string DurationText(double seconds) {
    // Negative, NaN or infinite input gives 0, and fractions are dropped: 3723.9 becomes 3723,
    // shown as "1:02:03".
    const long long total = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    char buffer[32];
    if (total >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
    return buffer;
}

std::string CampaignProgressText(const CampaignProgress& p) {
    // The step index is zero-based, so it is shown plus one.
    std::string text = "step " + std::to_string(p.step + 1) + " of " + std::to_string(p.steps) +
                       Format(" (HOT %g C, COLD %g C): ", p.hotSetC, p.coldSetC);
    switch (p.phase) {
        case CampaignPhase::Reaching:
            text += "reaching setpoint" + Format(", THot %.1f C, TCold %.1f C", p.tHot, p.tCold);
            break;
        case CampaignPhase::Settling:
            text += "settling";
            if (p.dTRate) text += Format(", dT %+.3f K/min", *p.dTRate);
            break;
        case CampaignPhase::Sweeping:
            text += "sweeping point " + std::to_string(p.point + 1) + " of " + std::to_string(p.points) + ", " +
                    std::to_string(p.pointSecondsLeft) + " s";
            if (p.dTRate) text += Format(", dT %+.3f K/min", *p.dTRate);
            break;
        default:
            text += CampaignPhaseName(p.phase);
            break;
    }
    text += " | elapsed " + DurationText(p.elapsedSeconds);
    // The time-left part is left out while no estimate exists.
    if (p.secondsLeft) text += ", about " + DurationText(*p.secondsLeft) + " left";
    return text;
}

}  // namespace kelvara::measure
