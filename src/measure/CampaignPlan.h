#pragma once
// A campaign: one sweep at each of several HOT/COLD setpoint pairs, with options shared by every
// step. Stored as a small JSON document (version 1); reading refuses anything it does not know,
// by name, so a typo never silently falls back to a default. Pure functions.
#include <optional>
#include <string>
#include <vector>

#include "measure/RunLimits.h"
#include "measure/InstrumentUncertainty.h"
#include "measure/ModuleDescription.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

inline constexpr int kPlanVersion = 1;
inline constexpr int kPlanMinPoints = kFittedPointsRange.min;
inline constexpr int kPlanMaxPoints = kFittedPointsRange.max;
inline constexpr int kPlanMaxSettleSeconds = kSettleSecondsRange.max;
inline constexpr double kPlanMaxAverageSeconds = 600;
inline constexpr double kPlanMaxRateKPerMin = 100;
inline constexpr double kPlanMaxWindowSeconds = 3600;

struct CampaignStep {
    double hotC = 0;
    double coldC = 0;
};

struct CampaignPlan {
    int points = 10;
    Source source = Source::Gen;
    int settleSeconds = 2;           // stabilisation time per point
    bool steady = false;             // the sweep's steady-state gate
    int maxWaitSeconds = 60;         // the gate's limit per point
    double averageSeconds = 1;       // each point: the mean of the lines over this long
    double maxRateKPerMin = 0.1;     // the steady rule's limit for dT's rate (gate and setpoint wait)
    double windowSeconds = 0;        // its least window; 0: three thermal time constants measured
                                     // while reaching the setpoint (at least 2 s), else 30 s
    double toleranceK = 0.5;         // "at setpoint": both sides within this of their setpoints
    int reachTimeoutSeconds = 1800;  // longest wait for a step's setpoints, settling included
    bool leaveAtLastStep = false;    // keep the last step's setpoints and regulators at the end
    std::vector<CampaignStep> steps;
    ModuleInfo module;                            // "module": {id, couples, notes}
    MountingInfo mounting;                        // "mounting": {pressure_MPa, interface}
    std::optional<InstrumentUncertainty> uncertainty;  // "uncertainty": {temperature_K, ...}
};

// The board's setpoint limits, as its "08 0" (HOT) and "08 1" (COLD) answers give them.
struct SetpointLimits {
    double hotMin = 0, hotMax = 0;
    double coldMin = 0, coldMax = 0;
};

struct PlanReading {
    std::optional<CampaignPlan> plan;
    std::string error;  // when there is no plan: what is wrong, naming the step and the field
};

// Reads a plan from JSON text. Fields other than the known ones, a field given twice, a version
// other than 1, a value of the wrong type or outside its range, a number beyond a double's range,
// nesting deeper than 16 levels, no steps, or a step without both setpoints: no plan, and a message
// naming the place (line and column, or the field and the step).
PlanReading ParsePlan(const std::string& json);
// The same from a file: a regular file of at most 1 MiB. A folder, a device, a pipe or an
// unreadable file is refused with its path and the reason, without waiting on it.
PlanReading ReadPlanFile(const std::string& path);

// Problems of the plan on this board, one message each ("step 2: hot_C 400 is above ...");
// empty when every step lies within the limits, no HOT setpoint is below its COLD one, and the
// plan has steps and at least three points (a plan made in a dialog has not been through ParsePlan).
std::vector<std::string> CheckPlanAgainstLimits(const CampaignPlan& plan, const SetpointLimits& limits);
// The same checks but the board's limits, for a plan checked with no board at hand.
std::vector<std::string> CheckPlanWithoutBoard(const CampaignPlan& plan);

// The plan as JSON text with every field, which ParsePlan reads back to the same plan.
std::string PlanToJson(const CampaignPlan& plan);
// Written whole or not at all; a file already there is kept as a numbered backup.
bool WritePlanFile(const std::string& path, const CampaignPlan& plan, std::string* error);

// The plan's "uncertainty" object alone, as the settings file of the usual instrument
// uncertainties holds it: nothing, with the reason, for anything else.
std::optional<InstrumentUncertainty> ParseUncertaintySettings(const std::string& json, std::string* error);

// A plan with every field, for `kelvara-cli plan --example` and as the dialog's starting point.
CampaignPlan ExamplePlan();

}  // namespace kelvara::measure
