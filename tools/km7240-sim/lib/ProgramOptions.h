#pragma once
// The km7240-sim program's command line.
#include <optional>
#include <string>
#include <vector>

#include "Simulator.h"

namespace km7240sim {

struct ProgramOptions {
    SimulatorOptions simulator;
    std::string commandLogPath;      // --command-log
    std::string controlSocketPath;   // --control
    std::optional<double> unplugAfterSeconds;
    std::optional<double> replugAfterSeconds;
    std::optional<double> telemetryOffAfterSeconds;  // telemetry stops then, the link stays up
    std::optional<double> stallAfterSeconds;         // the board freezes then ...
    double stallSeconds = 3;                         // ... for this long
    bool quiet = false;
    bool help = false;
};

// Empty error on success.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments, std::string* error);

std::string ProgramUsage();

}  // namespace km7240sim
