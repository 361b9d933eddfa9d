#pragma once
// The electronic load's command for a load position, as the board takes it.
#include <string>

namespace kelvara::measure {

// "06 0 2 20 00" switches the load off (position 0); otherwise "06 0 2 00 " and the position's low
// 8 bits as two upper-case hex digits.
std::string LoadCommandText(int position);

inline const std::string kLoadOffCommand = "06 0 2 20 00";
// Puts the board under PC control, the mode in which it takes the load commands.
inline const std::string kPcModeCommand = "16 0";
// Telemetry every `period` x 10 ms with the full mask (the console's own: 10).
inline std::string TelemetryPeriodCommand(int period) { return "02 " + std::to_string(period) + " 87ff"; }
// Hands the board back to its own front panel.
inline const std::string kLocalModeCommand = "16 1";

}  // namespace kelvara::measure
