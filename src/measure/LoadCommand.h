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

}  // namespace kelvara::measure
