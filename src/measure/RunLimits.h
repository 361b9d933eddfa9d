#pragma once
// The bounds of a sweep's and a campaign's settings, wherever they are entered: the plan file, the
// plan dialog, kelvara-cli's options and the window's sweep panel all take them from here.
#include <cstdint>

namespace kelvara::measure {

struct WholeRange {
    int min, max;
    constexpr bool Holds(long long v) const { return v >= min && v <= max; }
};

// Two points define a step size; 256 is one point per load position.
inline constexpr WholeRange kPointsRange{2, 256};
// A run nobody watches (a plan, kelvara-cli, a remote sweep) must end in a fit with its scatter:
// two points give a line but no R, S or ZT worth a row.
inline constexpr WholeRange kFittedPointsRange{3, kPointsRange.max};
// The stabilisation time after each load step, seconds.
inline constexpr WholeRange kSettleSecondsRange{0, 255};
// The steady-state gate's longest wait per point, seconds. At least one: the gate judges a window
// of lines, and a wait of none would take every point unsettled without looking.
inline constexpr WholeRange kMaxWaitSecondsRange{1, 3600};
// How long a campaign step may take to reach its setpoints, seconds (a week at most).
inline constexpr WholeRange kReachTimeoutSecondsRange{1, 7 * 24 * 3600};
// Thermocouples in a module.
inline constexpr int kMinCouples = 1;

}  // namespace kelvara::measure
