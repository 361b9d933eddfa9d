#pragma once
// `kelvara-cli record`'s command line. Pure.
#include <optional>
#include <string>
#include <vector>

#include "cli/BoardOptions.h"
#include "measure/RowSampler.h"
#include "measure/StartupCommands.h"

namespace kelvara::cli {

// The console's own telemetry period (x 10 ms), which the board session sets.
inline constexpr int kSessionPeriod = measure::kStartupTelemetryPeriodMs / 10;

struct RecordArguments {
    std::string out;
    double duration = 0;  // seconds; 0: until stopped
    measure::RowSelection selection;
    int period = kSessionPeriod;
    // A longer stretch without telemetry is a gap (listed, exit 1); none: a second, or five periods.
    std::optional<double> maxGapSeconds;
    std::string moduleId;  // --module: for the recording's sidecar
    BoardOptions board;
};

// nullopt with the reason in `error` on bad usage.
std::optional<RecordArguments> ParseRecordArguments(const std::vector<std::string>& args, std::string* error);

std::string RecordUsage();

}  // namespace kelvara::cli
