#include "measure/PlanOfRuns.h"

#include <algorithm>

namespace kelvara::measure {

CampaignPlan PlanOfRuns(const std::vector<SweepRun>& runs) {
    CampaignPlan plan;
    if (runs.empty()) return plan;
    const SweepRun& first = runs.front();
    plan.source = first.source;
    plan.module.couples = first.couples;
    plan.maxRateKPerMin = first.maxRateKPerMin;
    plan.uncertainty = first.uncertainty;
    // A stopped run took fewer points than it was asked for; the fullest run tells best.
    std::size_t most = 0;
    for (const SweepRun& run : runs) {
        most = std::max(most, run.points.size());
        plan.steps.push_back({run.hotSetC, run.coldSetC});
    }
    plan.points = std::clamp(static_cast<int>(most), kPlanMinPoints, kPlanMaxPoints);
    return plan;
}

}  // namespace kelvara::measure
