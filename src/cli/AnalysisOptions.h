#pragma once
// The options sweep and campaign share for what the figures rest on: the instruments' standard
// uncertainties, the module's id and its number of couples. Pure, except for reading the settings
// file that holds the operator's usual instrument uncertainties.
#include <optional>
#include <string>

#include "cli/ArgReader.h"
#include "measure/InstrumentUncertainty.h"
#include "measure/ModuleDescription.h"
#include "measure/UncertaintySettings.h"

namespace kelvara::cli {

struct AnalysisOptions {
    std::optional<double> uTempK, uHeatPct, uVoltPct, uCurrPct;
    std::optional<std::string> moduleId;
    std::optional<int> couples;
};

// Consumes --u-temp K, --u-heat %, --u-volt %, --u-curr %, --module ID, --couples N when current.
bool TakeAnalysisOption(ArgReader& reader, AnalysisOptions& options);
std::string AnalysisOptionsUsage();

using measure::ReadUncertaintySettings;
using measure::ResolvedUncertainty;
using measure::UncertaintySettingsPath;

// Each instrument's value from the command line, else the plan, else the settings file, else 0
// (not entered). `settings`: the file's values when it exists.
ResolvedUncertainty ResolveUncertainty(const AnalysisOptions& options,
                                       const std::optional<measure::InstrumentUncertainty>& plan,
                                       const std::optional<measure::InstrumentUncertainty>& settings);

// The module as the command line and the plan describe it; the command line wins.
measure::ModuleInfo ResolveModule(const AnalysisOptions& options, const measure::ModuleInfo& plan);

}  // namespace kelvara::cli
