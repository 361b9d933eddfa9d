#pragma once
// How much each point of a run counts in the fit: the inverse of its voltage's variance, once a
// point carries the spread of the telemetry lines it averages. Until then every point counts the
// same, and the fit's scatter gives the common variance.
#include <vector>

#include "measure/SweepRun.h"

namespace kelvara::measure {

std::vector<double> PointWeights(const SweepRun& run);

// Seconds from the start of the run to each point: the waits, one after the other.
std::vector<double> PointSeconds(const SweepRun& run);

}  // namespace kelvara::measure
