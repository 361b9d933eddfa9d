#pragma once
// The campaign plan that measures a set of runs again: one step per run at its HOT/COLD
// setpoints, in the order they were measured, so that runs exported from the chart window can be
// taken anew with `kelvara-cli campaign --plan`. Pure.
#include <vector>

#include "measure/CampaignPlan.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

// Points: the most any run took, within the plan's range; source, couples, the steady limit and
// the instrument uncertainties: the first run's; every other option the plan's default.
CampaignPlan PlanOfRuns(const std::vector<SweepRun>& runs);

}  // namespace kelvara::measure
