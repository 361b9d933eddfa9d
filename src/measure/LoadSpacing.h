#pragma once
// Load positions that step the current evenly instead of the load. The load's conductance grows
// in proportion to its position, so equal position steps crowd the currents together near full
// scale and leave wide gaps near open circuit, where a module of low resistance has its
// maximum-power point. Pure.
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvara::measure {

// Positions of `count` points (count >= 2) whose currents are k/(count-1) of the full-scale
// current, behind a source whose internal resistance (module and shunts) is `ratio` times the
// fully-on load's: x = f / (1 + ratio*(1 - f)), position = 255*x rounded. Rising strictly where
// the 256 positions allow; the first is 0 (open circuit), the last 255.
std::vector<std::uint8_t> CurrentSpacedPositions(int count, double ratio);

// That ratio from the open-circuit voltage and the voltage across the load at full scale (the
// board's Uext): (Uoc - Uext) / Uext. Nothing when the readings cannot be such a pair.
std::optional<double> SourceToLoadRatio(double openVolts, double loadVoltsAtFullScale);

}  // namespace kelvara::measure
