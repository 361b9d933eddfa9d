#pragma once
// A run that changes the bench (a sweep, a campaign) leaves a small note of the bench as it found
// it in the user's state folder while it runs, and takes the note away when it has put the bench
// back. A note found by the next program on that board means the run before ended uncontrolled
// (killed, a power cut, a restore that failed): that program warns and says how to put the bench
// back. Files and text only, no Qt: the window and the command line share it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/CampaignBenchState.h"

namespace kelvara::measure {

struct BenchMarker {
    std::string program;    // "kelvara-cli campaign (process 1234)"
    std::string started;    // UTC, "2026-12-17T15:20:00Z"
    std::string board;      // the board's serial number or description
    BenchSettings before;
    std::string control;    // "PC", "local" or "unknown": the board's mode before the run
    std::vector<std::string> restore;  // the commands that put the bench back, in order
};

// key=value lines; Parse gives nothing for a text that is not a whole marker. Pure.
std::string FormatBenchMarker(const BenchMarker& marker);
std::optional<BenchMarker> ParseBenchMarker(std::string_view text);

// Every command that brings the bench to `before`, whatever state it is in now: the load off, then
// (when the run moved them) the setpoints and both regulators, then the control mode.
std::vector<std::string> FullRestoreCommands(const BenchSettings& before, bool setpointsMoved, const std::string& control);

// The warning for a marker left behind, several lines, ending with the commands. Pure.
std::string LeftoverMarkerText(const BenchMarker& marker);

// "<state folder>/running-<board>.marker"; the state folder is the diagnostic log's.
std::string BenchMarkerPath(const std::string& board);

// Written whole (a temporary file renamed over it), so a reader never sees half a marker.
bool WriteBenchMarker(const std::string& path, const BenchMarker& marker, std::string* error);
std::optional<BenchMarker> ReadBenchMarker(const std::string& path);
void RemoveBenchMarker(const std::string& path);

// Now, as the marker's "started".
std::string UtcNowText();

}  // namespace kelvara::measure
