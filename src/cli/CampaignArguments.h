#pragma once
// `kelvara-cli campaign`'s command line. Pure.
#include <optional>
#include <string>
#include <vector>

#include "cli/AnalysisOptions.h"
#include "cli/BoardOptions.h"
#include "measure/BoardFacts.h"

namespace kelvara::cli {

struct CampaignArguments {
    BoardOptions board;
    std::string planPath;
    std::string outDir;
    bool leaveAtLastStep = false;  // also when the plan does not say so
    bool json = false;             // --json: each step's results row as one JSON object on stdout
    AnalysisOptions analysis;      // over the plan's module and uncertainty objects
};

// nullopt with the reason in `error` on bad usage.
std::optional<CampaignArguments> ParseCampaignArguments(const std::vector<std::string>& args, std::string* error);

std::string CampaignUsage();

}  // namespace kelvara::cli
