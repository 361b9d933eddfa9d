#include "measure/LoadSpacing.h"

#include <algorithm>
#include <cmath>

namespace kelvara::measure {

std::vector<std::uint8_t> CurrentSpacedPositions(int count, double ratio) {
    std::vector<std::uint8_t> positions;
    if (count < 2) return positions;
    for (int k = 0; k < count; ++k) {
        const double f = static_cast<double>(k) / (count - 1);
        const double x = f / (1 + ratio * (1 - f));
        int p = static_cast<int>(std::lround(255 * std::clamp(x, 0.0, 1.0)));
        // Two points on one position measure the same current twice: move on by one while the
        // positions left still leave room for the points after it.
        if (!positions.empty()) p = std::max(p, positions.back() + 1);
        p = std::min(p, 255 - (count - 1 - k));
        positions.push_back(static_cast<std::uint8_t>(std::clamp(p, 0, 255)));
    }
    return positions;
}

std::optional<double> SourceToLoadRatio(double openVolts, double loadVoltsAtFullScale) {
    if (!std::isfinite(openVolts) || !std::isfinite(loadVoltsAtFullScale)) return std::nullopt;
    if (!(loadVoltsAtFullScale > 0) || !(openVolts > loadVoltsAtFullScale)) return std::nullopt;
    return (openVolts - loadVoltsAtFullScale) / loadVoltsAtFullScale;
}

}  // namespace kelvara::measure
