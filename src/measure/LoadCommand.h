#pragma once
// The board's commands as the measurement layer and the fronts name them; the texts themselves
// are the device layer's (BoardCommands.h), spelled there once.
#include <string>

#include "Advanced/Device/BoardCommands.h"

namespace kelvara::measure {

inline std::string LoadCommandText(int position) { return board::LoadCommand(position); }

inline const std::string kLoadOffCommand{board::kLoadOff};
// Puts the board under PC control, the mode in which it takes the load commands.
inline const std::string kPcModeCommand{board::kPcMode};
// Hands the board back to its own front panel.
inline const std::string kLocalModeCommand{board::kLocalMode};
// Telemetry every `period` x 10 ms with the full mask (the console's own period: 10).
inline std::string TelemetryPeriodCommand(int period) { return board::TelemetryCommand(period); }

}  // namespace kelvara::measure
