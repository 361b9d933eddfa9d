#pragma once
// `kelvara-cli sweep`'s command line, read into the engine's options. Pure.
#include <optional>
#include <string>
#include <vector>

#include "cli/AnalysisOptions.h"
#include "cli/BoardOptions.h"
#include "measure/SweepEngine.h"
#include "measure/RunLimits.h"
#include "measure/SweepPlan.h"

namespace kelvara::cli {

struct SweepArguments {
    BoardOptions board;
    measure::SweepOptions sweep;
    AnalysisOptions analysis;
    bool currentSpacing = false;   // --spacing current: load steps even in current
    bool json = false;             // --json: the results row as one JSON object on stdout
    std::string outDir;
};

inline constexpr int kMinCliSweepPoints = measure::kFittedPointsRange.min;
inline constexpr int kMaxCliSweepPoints = measure::kFittedPointsRange.max;  // one point per load position

// nullopt with the reason in `error` on bad usage.
std::optional<SweepArguments> ParseSweepArguments(const std::vector<std::string>& args, std::string* error);

std::string SweepUsage();

}  // namespace kelvara::cli
