#pragma once
// The sweep's arithmetic lives in the measurement layer, which the window's sweep engine shares
// with kelvara-cli; the recording code keeps its names for it.
#include "measure/SweepPlan.h"

namespace kelvara::recording {

using measure::kMinSweepPoints;
using measure::SweepKeepsWaiting;
using measure::SweepLoadPosition;
using measure::SweepWaitText;

}  // namespace kelvara::recording
