#pragma once
// What the board's own answers mean where they are missing or make no sense: one rule each, for
// every front and engine.
#include <optional>

#include "Advanced/Device/TelemetrySnapshot.h"   // kDefaultCouples
#include "measure/CampaignPlan.h"

namespace kelvara::measure {

// The board's limits as the device stores them: all zero means it never answered "08 0"/"08 1".
std::optional<SetpointLimits> ReportedLimits(float hotMin, float hotMax, float coldMin, float coldMax);
// N as the board holds it, or the default count when it holds no positive one.
int CouplesOrDefault(int n);

}  // namespace kelvara::measure
