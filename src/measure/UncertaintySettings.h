#pragma once
// The operator's usual instrument uncertainties, kept in a settings file that the command line and
// the window both read, and how each instrument's value is chosen among what was entered for the
// run, the plan and that file.
#include <optional>
#include <string>

#include "measure/InstrumentUncertainty.h"

namespace kelvara::measure {

// $XDG_CONFIG_HOME/kelvara/uncertainty.json (~/.config/kelvara/uncertainty.json): a JSON object
// with any of temperature_K, heat_pct, voltage_pct, current_pct, shunt_pct.
std::string UncertaintySettingsPath();

// Reads the settings file: nothing when it does not exist; an error naming the file when it cannot
// be read or holds something else than the object above.
bool ReadUncertaintySettings(const std::string& path, std::optional<InstrumentUncertainty>* settings,
                             std::string* error);

// What was entered for this run itself (the command line's --u-temp and the like); none: not entered.
struct EnteredUncertainty {
    std::optional<double> temperatureK, heatPct, voltagePct, currentPct;
};

struct ResolvedUncertainty {
    InstrumentUncertainty u;
    std::string from;   // for run.json: which sources gave the values
};

// Each instrument's value as entered, else the plan's, else the settings file's, else 0 (not
// entered). `settings`: the file's values when it exists.
ResolvedUncertainty ResolveUncertainty(const EnteredUncertainty& entered,
                                       const std::optional<InstrumentUncertainty>& plan,
                                       const std::optional<InstrumentUncertainty>& settings);

}  // namespace kelvara::measure
