#pragma once
// The board's telemetry line: CR LF "{ " then the fields the mask selects, TAB between
// neighbours, then " };". Time comes first, the mask and the status word last, always.
// Reals are written with a '.' whatever the process locale; hexadecimal fields have no prefix.
#include <cstdint>
#include <string>

#include "BenchModel.h"

namespace km7240sim {

inline constexpr std::uint16_t kFullTelemetryMask = 0x87FF;

struct TelemetrySample {
    std::uint32_t time = 0;  // board clock, milliseconds since power-on (wraps at 32 bits)
    BenchReading reading;
    std::uint8_t pidStatus[2] = {0, 0};
    double setPoint[2] = {0, 0};
    std::uint16_t deviceStatus = 0;
};

std::string FormatTelemetryLine(const TelemetrySample& sample, std::uint16_t mask);

// Number of fields a line with this mask carries (16 for the full mask).
int TelemetryFieldCount(std::uint16_t mask);

}  // namespace km7240sim
