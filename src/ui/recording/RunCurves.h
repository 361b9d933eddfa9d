#pragma once
// What the chart draws for one characterized run, in the chart's units: the measured points and
// the fitted line U = Uoc - R*I as (U volts, I milliamperes), the power curve as (U volts, P
// milliwatts) and its maximum-power point. Points with a non-finite reading are left out.
#include <optional>
#include <string>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::recording {

struct PlotPoint {
    double x = 0, y = 0;
    bool operator==(const PlotPoint&) const = default;
};

struct RunCurves {
    std::vector<PlotPoint> points;   // (U, I mA), in the run's order
    std::vector<PlotPoint> fitLine;  // both ends over the run's current range; empty without a fit
    std::vector<PlotPoint> power;    // (U, P mW), ordered by U so that a line through them is a curve
    std::optional<PlotPoint> mpp;    // the measured maximum-power point (U, P mW)
};

RunCurves CurvesOf(const measure::SweepRun& run, const measure::RunResults& results);

// The run's name in the legend and the table: "GEN, dT 74.8 K", or "GEN, dT n/a".
std::string RunLabel(const measure::SweepRun& run, const measure::RunResults& results);

}  // namespace kelvara::recording
