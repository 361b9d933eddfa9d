#pragma once
// The commands that bring a freshly connected board into the console's state: mode, both sides'
// limits, current range, shunts, sensor factors, then the full telemetry every 10 periods. The
// window and kelvara-cli send the same list, in this order.
#include <array>

namespace kelvara::measure {

inline constexpr std::array<const char*, 7> kStartupCommands = {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff"};

}  // namespace kelvara::measure
