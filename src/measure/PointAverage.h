#pragma once
// A point made of several telemetry lines: the mean and the sample standard deviation of each
// reading the figures are computed from. Pure.
#include <vector>

#include "Advanced/Device/TelemetrySnapshot.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

struct TimedLine {
    double seconds = 0;        // when it was taken, on the run's clock
    TelemetrySnapshot values;
};

// Fills `point`'s values (from the newest line, the averaged readings replaced by their means),
// samples, spread and the rate of dT over the lines. Nothing changes for no lines.
void AverageLines(const std::vector<TimedLine>& lines, SweepPoint& point);

}  // namespace kelvara::measure
