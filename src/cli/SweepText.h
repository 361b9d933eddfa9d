#pragma once
// What kelvara-cli sweep writes about each point: the progress status and the line for a point
// taken. Points are counted from 1, as points.csv counts them.
#include <string>

#include "measure/SweepEngine.h"
#include "measure/SweepRun.h"

namespace kelvara::cli {

// "point 3: wait 2 s", "point 3: waiting for steady state, ...", "point 3: averaging".
std::string SweepStatusText(const measure::SweepProgress& progress);

// "point 3: load 56, U ... V, I ... A, dT ... K, 12 lines, waited 4.2 s": the time the point
// really waited (stabilisation and steady-state gate together), not the countdown's last figure.
std::string SweepPointLine(const measure::SweepPoint& point, measure::Source source);

}  // namespace kelvara::cli
