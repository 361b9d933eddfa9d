// Any text through the campaign plan reader, as `kelvara-cli campaign --plan` and the window's
// plan dialog take it from a file. A refused text gives a message and no plan; an accepted plan
// lies within the reader's ranges, is written back as text that reads back to the same plan
// (the campaign folder keeps it as plan.json), and can be checked against a board's limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "measure/CampaignPlan.h"

namespace {

using kelvara::measure::CampaignPlan;

bool SamePlan(const CampaignPlan& a, const CampaignPlan& b) {
    if (a.points != b.points || a.source != b.source || a.settleSeconds != b.settleSeconds || a.steady != b.steady ||
        a.maxWaitSeconds != b.maxWaitSeconds || a.toleranceK != b.toleranceK ||
        a.reachTimeoutSeconds != b.reachTimeoutSeconds || a.leaveAtLastStep != b.leaveAtLastStep ||
        a.steps.size() != b.steps.size())
        return false;
    for (std::size_t i = 0; i < a.steps.size(); ++i)
        if (a.steps[i].hotC != b.steps[i].hotC || a.steps[i].coldC != b.steps[i].coldC) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace m = kelvara::measure;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const m::PlanReading reading = m::ParsePlan(text);
    if (!reading.plan) {
        KELVARA_FUZZ_CHECK(!reading.error.empty());
        return 0;
    }
    KELVARA_FUZZ_CHECK(reading.error.empty());
    const CampaignPlan& plan = *reading.plan;
    KELVARA_FUZZ_CHECK(plan.points >= m::kPlanMinPoints && plan.points <= m::kPlanMaxPoints);
    KELVARA_FUZZ_CHECK(plan.settleSeconds >= 0 && plan.settleSeconds <= m::kPlanMaxSettleSeconds);
    KELVARA_FUZZ_CHECK(plan.toleranceK > 0 && plan.toleranceK <= 50);
    KELVARA_FUZZ_CHECK(!plan.steps.empty());
    for (const m::CampaignStep& step : plan.steps)
        KELVARA_FUZZ_CHECK(std::isfinite(step.hotC) && std::isfinite(step.coldC));

    const m::PlanReading again = m::ParsePlan(m::PlanToJson(plan));
    KELVARA_FUZZ_CHECK(again.plan.has_value());
    KELVARA_FUZZ_CHECK(SamePlan(plan, *again.plan));

    const m::SetpointLimits limits{5, 300, 2.5, 80};
    for (const std::string& problem : m::CheckPlanAgainstLimits(plan, limits))
        KELVARA_FUZZ_CHECK(problem.rfind("step ", 0) == 0);
    return 0;
}
