#pragma once
// The range an axis takes to show its data: a small margin around the values, never a margin that
// reaches across zero when the values stay on one side of it (a sweep that starts at the load off
// begins at 0 mA, and the axis begins there too); ticks go at round multiples of TickStep.
#include <optional>

namespace kelvara::recording {

struct AxisFit {
    double min = 0, max = 1;
};

// The round step between ticks for an axis spanning `span` (a handful of ticks), and the decimals
// its labels need to tell two ticks apart.
double TickStep(double span, int& decimals);

// The fit for values spanning [lowest, highest]; nothing for non-finite bounds. An empty chart
// uses the default AxisFit.
std::optional<AxisFit> FitAxis(double lowest, double highest);

}  // namespace kelvara::recording
