#include "report/ChartAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvara::report {
namespace {

double NiceStep(double span, int ticks) {
    const double raw = span / std::max(1, ticks);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power * (1 + 1e-9)) return m * power;
    return 10 * power;
}

}  // namespace

std::vector<double> AxisRange::Ticks() const {
    std::vector<double> ticks;
    if (!(step > 0)) return ticks;
    const int count = static_cast<int>(std::lround((max - min) / step));
    for (int i = 0; i <= count; ++i) {
        const double t = min + i * step;
        ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);  // no "-0" label from rounding
    }
    return ticks;
}

AxisRange NiceAxis(const std::vector<double>& values, int ticks) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (!std::isfinite(lo)) return {};
    if (hi - lo <= std::max(std::fabs(hi), std::fabs(lo)) * 1e-9) {
        // One value (or all alike): a range of a tenth of it each side, or of 1 around zero.
        const double half = lo == 0 ? 1.0 : std::fabs(lo) * 0.1;
        lo -= half;
        hi += half;
    }
    const double step = NiceStep(hi - lo, ticks);
    AxisRange axis;
    axis.step = step;
    // A value a hair beyond a round tick (a current of -2e-5 A beside 0) does not cost a whole step.
    constexpr double kOverhang = 0.02;
    axis.min = std::floor(lo / step + kOverhang) * step;
    axis.max = std::ceil(hi / step - kOverhang) * step;
    return axis;
}

}  // namespace kelvara::report

namespace kelvara::report {

std::string TickLabel(double value, double step) {
    if (!std::isfinite(value) || !(step > 0)) return "";
    int decimals = 0;
    // The fewest decimals that tell neighbouring ticks apart.
    while (decimals < 9 && std::fabs(std::round(step * std::pow(10.0, decimals)) - step * std::pow(10.0, decimals)) >
                               1e-6 * step * std::pow(10.0, decimals))
        ++decimals;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace kelvara::report
