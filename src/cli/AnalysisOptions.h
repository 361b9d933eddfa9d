#pragma once
// The options sweep and campaign share for what the figures rest on: the instruments' standard
// uncertainties, the module's id and its number of couples. Pure, except for reading the settings
// file that holds the operator's usual instrument uncertainties.
#include <optional>
#include <string>

#include "cli/ArgReader.h"
#include "measure/InstrumentUncertainty.h"
#include "measure/ModuleDescription.h"

namespace kelvara::cli {

struct AnalysisOptions {
    std::optional<double> uTempK, uHeatPct, uVoltPct, uCurrPct;
    std::optional<std::string> moduleId;
    std::optional<int> couples;
};

// Consumes --u-temp K, --u-heat %, --u-volt %, --u-curr %, --module ID, --couples N when current.
bool TakeAnalysisOption(ArgReader& reader, AnalysisOptions& options);
std::string AnalysisOptionsUsage();

// $XDG_CONFIG_HOME/kelvara/uncertainty.json (~/.config/kelvara/uncertainty.json): a JSON object
// with any of temperature_K, heat_pct, voltage_pct, current_pct, shunt_pct.
std::string UncertaintySettingsPath();

struct ResolvedUncertainty {
    measure::InstrumentUncertainty u;
    std::string from;   // for run.json: which sources gave the values
};

// Each instrument's value from the command line, else the plan, else the settings file, else 0
// (not entered). `settings`: the file's values when it exists.
ResolvedUncertainty ResolveUncertainty(const AnalysisOptions& options,
                                       const std::optional<measure::InstrumentUncertainty>& plan,
                                       const std::optional<measure::InstrumentUncertainty>& settings);

// Reads the settings file: nothing when it does not exist; an error naming the file when it cannot
// be read or holds something else than the object above.
bool ReadUncertaintySettings(const std::string& path, std::optional<measure::InstrumentUncertainty>* settings,
                             std::string* error);

// The module as the command line and the plan describe it; the command line wins.
measure::ModuleInfo ResolveModule(const AnalysisOptions& options, const measure::ModuleInfo& plan);

}  // namespace kelvara::cli
