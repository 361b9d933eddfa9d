#pragma once
// The commands that bring a freshly connected board into the console's state: mode, both sides'
// limits, current range, shunts, sensor factors, then the full telemetry every 10 periods. The
// window and kelvara-cli send the same list, in this order.
#include <array>
#include <string_view>

#include "Advanced/Device/BoardCommands.h"

namespace kelvara::measure {

inline constexpr std::array<std::string_view, 7> kStartupCommands = {
    board::kAskMode,   board::kAskHotLimits,      board::kAskColdLimits,          board::kAskCurrentRange,
    board::kAskShunts, board::kAskSensorFactors,  board::kStartTelemetryAtStartup};

// The telemetry period kStartupCommands sets: 10 of the board's 10 ms periods.
inline constexpr int kStartupTelemetryPeriodMs = 100;

}  // namespace kelvara::measure
