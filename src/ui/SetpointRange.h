#pragma once
// The range a setpoint dialog accepts. HOT may not go below COLD and COLD not above HOT; once the
// board has told a side's limits ("08 0" / "08 1"), the side's own limits bound it too, so that
// the dialog refuses what the board would refuse (a COLD 95 °C against a COLD limit of 80) and its
// message names the board's figures.
#include "measure/BenchSession.h"

struct SetpointRange {
    float low = 0, high = 0;
    bool Accepts(float value) const { return value >= -1000 && value >= low && value <= high; }
};

// side 0 HOT, 1 COLD. limits: as the board's answers left them, zero on a side that has not
// answered yet (then only the other side's setpoint and the HOT maximum or COLD minimum apply).
SetpointRange SetpointRangeOf(int side, const kelvara::measure::RawSetpointLimits& limits, float hotSetpoint,
                              float coldSetpoint);
