/*
 * Derives the bench settings a campaign must put back from a telemetry snapshot, and builds the
 * ordered command list that restores them, with setpoints sent in their shortest exact text.
 */
#include "measure/CampaignBenchState.h"

#include <charconv>

#include "measure/LoadCommand.h"

namespace kelvara::measure {
namespace {

template <typename T>
std::string Shortest(T value) {
    // to_chars without a format writes the shortest text that reads back to the same value, so the
    // float 60.1f goes out as 60.1 and not as its widened double; "0" only comes from a failed
    // conversion.
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

BenchSettings SettingsOf(const TelemetrySnapshot& values) {
    BenchSettings s;
    s.hotSetC = values.TSetPointHot;
    s.coldSetC = values.TSetPointCold;
    // Only bit 0 counts: a status of 1 or 3 is running, 0 or 2 is stopped.
    s.hotRunning = (values.PidStatusHot & 1) != 0;
    s.coldRunning = (values.PidStatusCold & 1) != 0;
    return s;
}

std::string SetpointCommand(int side, double celsius) { return board::SetpointCommand(side, Shortest(celsius)); }

std::string SetpointCommand(int side, float celsius) { return board::SetpointCommand(side, Shortest(celsius)); }

std::vector<std::string> RestoreCommands(const BenchSettings& before, const BenchSettings& now,
                                         RegulatorsStarted started, bool leaveAtLastStep) {
    // The load goes off first in every case, also when the bench stays at the last step.
    std::vector<std::string> commands{kLoadOffCommand};
    if (leaveAtLastStep) return commands;
    commands.push_back(SetpointCommand(0, before.hotSetC));
    commands.push_back(SetpointCommand(1, before.coldSetC));
    auto regulator = [&](int side, bool wasRunning, bool runsNow, bool startedByUs) {
        // For example, a hot regulator stopped before and started by the campaign gets a stop
        // command even if it stands now; one that ran before and stands now gets a start command.
        if (!wasRunning && (startedByUs || runsNow)) commands.push_back(RegulatorCommand(side, false));
        if (wasRunning && !runsNow) commands.push_back(RegulatorCommand(side, true));
    };
    regulator(0, before.hotRunning, now.hotRunning, started.hot);
    regulator(1, before.coldRunning, now.coldRunning, started.cold);
    return commands;
}

}  // namespace kelvara::measure
