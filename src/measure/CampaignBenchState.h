#pragma once
// What a campaign changes on the bench and must put back: the two setpoints and whether each
// side's regulator runs. Pure functions over the value table's snapshot.
#include <string>
#include <vector>

#include "Advanced/Device/BoardCommands.h"
#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara::measure {

struct BenchSettings {
    float hotSetC = 0, coldSetC = 0;
    bool hotRunning = false, coldRunning = false;
};

BenchSettings SettingsOf(const TelemetrySnapshot& values);  // running: bit 0 of the PID status

// "30 0 , 60" (side 0 HOT, 1 COLD), the value in its shortest exact text with "." as decimal point.
std::string SetpointCommand(int side, double celsius);
std::string SetpointCommand(int side, float celsius);  // a value the board reported, as it reported it
using board::RegulatorCommand;

// The commands that end a campaign: the load off, then (unless the bench stays at the last step)
// the setpoints as they were and each regulator back in its former state. A regulator that was
// stopped before is stopped again if the campaign started it or it runs now; one that ran before
// is started again if it stands now.
struct RegulatorsStarted {
    bool hot = false, cold = false;
};
std::vector<std::string> RestoreCommands(const BenchSettings& before, const BenchSettings& now,
                                         RegulatorsStarted started, bool leaveAtLastStep);

}  // namespace kelvara::measure
