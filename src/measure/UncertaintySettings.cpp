/*
 * Locates the uncertainty settings file and reads it through ParseUncertaintySettings. It then
 * merges per-field values from the run, the plan and that file, recording which source gave each.
 */
#include "measure/UncertaintySettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "measure/CampaignPlan.h"

namespace kelvara::measure {

std::string UncertaintySettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An unset or empty variable falls through to the next choice, ending at a .config directory
    // relative to the working directory.
    std::filesystem::path base = config && *config ? std::filesystem::path(config)
                                 : home && *home    ? std::filesystem::path(home) / ".config"
                                                    : std::filesystem::path(".config");
    return (base / "kelvara" / "uncertainty.json").string();
}

bool ReadUncertaintySettings(const std::string& path, std::optional<InstrumentUncertainty>* settings,
                             std::string* error) {
    std::error_code ec;
    // A failure to check existence, reported through ec, is treated like a missing file: no
    // settings and success.
    if (!std::filesystem::exists(path, ec)) {
        settings->reset();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A stream that failed to open or read, without having reached its end, is reported as
    // unreadable.
    if (!in && !in.eof()) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string why;
    *settings = ParseUncertaintySettings(text.str(), &why);
    if (!*settings) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

ResolvedUncertainty ResolveUncertainty(const EnteredUncertainty& entered,
                                       const std::optional<InstrumentUncertainty>& plan,
                                       const std::optional<InstrumentUncertainty>& settings) {
    ResolvedUncertainty r;
    std::string from;
    // Chooses each field through a member pointer. A plan that exists supplies the field even when
    // its own value is zero, and the file is consulted only when there is no plan.
    auto pick = [&](const char* name, const std::optional<double>& value, double InstrumentUncertainty::*field) {
        const char* source = "not entered";
        if (value) r.u.*field = *value, source = "command line";
        else if (plan) r.u.*field = (*plan).*field, source = "plan";
        else if (settings) r.u.*field = (*settings).*field, source = "settings file";
        from += (from.empty() ? "" : ", ") + std::string(name) + ": " + source;
    };
    pick("temperature_K", entered.temperatureK, &InstrumentUncertainty::temperatureK);
    pick("heat_pct", entered.heatPct, &InstrumentUncertainty::heatPct);
    pick("voltage_pct", entered.voltagePct, &InstrumentUncertainty::voltagePct);
    pick("current_pct", entered.currentPct, &InstrumentUncertainty::currentPct);
    // The shunt has no entered value, so it comes from the plan or the file. The resulting text
    // reads like "temperature_K: command line, heat_pct: plan".
    pick("shunt_pct", std::nullopt, &InstrumentUncertainty::shuntPct);
    r.from = from;
    return r;
}

}  // namespace kelvara::measure
