#pragma once
// The range and tick spacing of a chart axis: round numbers (1, 2 or 5 times a power of ten) that
// take in every value drawn, error bars and fit lines included. Pure.
#include <string>
#include <vector>

namespace kelvara::report {

struct AxisRange {
    double min = 0, max = 1, step = 0.2;
    std::vector<double> Ticks() const;  // min, min + step, ... up to max
};

// The smallest round range around [lo, hi] with about `ticks` intervals. Non-finite values are
// ignored; with nothing left the range is 0..1; a single value gets a range around it.
AxisRange NiceAxis(const std::vector<double>& values, int ticks = 5);

}  // namespace kelvara::report

namespace kelvara::report {

// A tick's label: as many decimals as the step needs ("0.25" needs two), no "-0".
std::string TickLabel(double value, double step);

}  // namespace kelvara::report
