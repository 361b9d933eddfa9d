#pragma once
// One telemetry line as every front sees it: the board's values, the line's number in this
// session and the moment the console took it (TelemetrySnapshot::Captured, one stamp per line).
#include <cstdint>

#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara::measure {

// The board's values as plain numbers: a telemetry line, or the value table as it stands (telemetry
// and the board's answers together).
using BoardValues = TelemetrySnapshot;

struct BenchSnapshot {
    TelemetrySnapshot values;
    std::uint64_t line = 0;   // 1 for the session's first line; 0 before any
};

}  // namespace kelvara::measure
