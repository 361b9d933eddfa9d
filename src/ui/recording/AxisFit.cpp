#include "ui/recording/AxisFit.h"

#include <algorithm>
#include <cmath>

namespace kelvara::recording {

namespace {

constexpr double kMarginShare = 0.05;
constexpr double kTicksWanted = 8;

}  // namespace

// 1, 2, 2.5 or 5 times a power of ten, the smallest such step giving at most the wanted ticks.
double TickStep(double span, int& decimals) {
    if (!(span > 0) || !std::isfinite(span)) {
        decimals = 1;
        return 0.2;
    }
    const double raw = span / kTicksWanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double factor = normal <= 1 ? 1 : normal <= 2 ? 2 : normal <= 2.5 ? 2.5 : normal <= 5 ? 5 : 10;
    const double step = factor * magnitude;
    decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)) + (factor == 2.5 ? 1 : 0));
    return step;
}

std::optional<AxisFit> FitAxis(double lowest, double highest) {
    if (!std::isfinite(lowest) || !std::isfinite(highest)) return std::nullopt;
    if (lowest > highest) std::swap(lowest, highest);
    const double span = highest - lowest;
    const double margin = span > 0 ? span * kMarginShare : std::max(std::fabs(highest) * kMarginShare, 0.5);
    AxisFit fit;
    fit.min = lowest - margin;
    fit.max = highest + margin;
    // The margin is for the eye; it never invents a range of the other sign.
    if (lowest >= 0 && fit.min < 0) fit.min = 0;
    if (highest <= 0 && fit.max > 0 && lowest < highest) fit.max = 0;
    return fit;
}

}  // namespace kelvara::recording
