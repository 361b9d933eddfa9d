#pragma once
// One point of a volt-ampere diagram: the voltage of the chosen circuit in volts and its current
// in milliamperes, as the board's single-precision values give them.
#include <cstdint>
#include <optional>

#include "measure/BenchSnapshot.h"

namespace kelvara::recording {

// Source index of the chart: which circuit a point is taken from.
enum : std::int8_t { kSourceNone = -1, kSourceGen = 0, kSourceLoad = 1 };

struct VoltAmpPoint {
    double volts = 0;
    double milliamps = 0;
    bool operator==(const VoltAmpPoint&) const = default;
};

// The point for source GEN (0) or LOAD (1) from the current values; nothing for any other index.
std::optional<VoltAmpPoint> PointFor(int source, const measure::BoardValues& values);

// The sweep's rule: LOAD when the index is 1, GEN for every other value.
VoltAmpPoint SweepPointFor(int source, const measure::BoardValues& values);

}  // namespace kelvara::recording
