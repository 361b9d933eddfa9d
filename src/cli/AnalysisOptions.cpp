#include "cli/AnalysisOptions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "measure/CampaignPlan.h"

namespace kelvara::cli {

namespace {

bool TakeUncertainty(ArgReader& reader, const char* name, double max, const char* unit, std::optional<double>& out) {
    auto v = reader.TakeValue(name);
    if (!v) return false;
    out = ParseDecimal(*v, 0, max);
    if (!out) reader.Fail(std::string("bad ") + name + " '" + *v + "': " + unit + ", 0 to " + std::to_string(static_cast<int>(max)));
    return true;
}

}  // namespace

bool TakeAnalysisOption(ArgReader& reader, AnalysisOptions& options) {
    if (TakeUncertainty(reader, "--u-temp", 100, "kelvin", options.uTempK) ||
        TakeUncertainty(reader, "--u-heat", 100, "percent", options.uHeatPct) ||
        TakeUncertainty(reader, "--u-volt", 100, "percent", options.uVoltPct) ||
        TakeUncertainty(reader, "--u-curr", 100, "percent", options.uCurrPct))
        return true;
    if (auto v = reader.TakeValue("--module")) {
        if (v->empty()) reader.Fail("--module must name the module");
        options.moduleId = *v;
        return true;
    }
    if (auto v = reader.TakeValue("--couples")) {
        const auto n = ParseWhole(*v, 1, 100000);
        if (!n) reader.Fail("bad --couples '" + *v + "': a whole number from 1");
        else options.couples = static_cast<int>(*n);
        return true;
    }
    return reader.Failed();
}

std::string AnalysisOptionsUsage() {
    return "What the figures rest on (written to DIR/run.json):\n"
           "  --couples N         thermocouples in the module; without it (or the plan's module.couples)\n"
           "                      the per-couple figures stay empty\n"
           "  --module ID         the module's identification\n"
           "  --u-temp K          standard uncertainty of each temperature sensor, K\n"
           "  --u-heat %          of each heat-flow reading, % of the reading\n"
           "  --u-volt %          of the voltage readings, %\n"
           "  --u-curr %          of the current readings, %\n"
           "                      (defaults: the plan's \"uncertainty\", then " +
           UncertaintySettingsPath() + ",\n"
           "                      else 0: the u_ columns then hold the scatter of the points alone)\n";
}

std::string UncertaintySettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = config && *config ? std::filesystem::path(config)
                                 : home && *home    ? std::filesystem::path(home) / ".config"
                                                    : std::filesystem::path(".config");
    return (base / "kelvara" / "uncertainty.json").string();
}

ResolvedUncertainty ResolveUncertainty(const AnalysisOptions& options,
                                       const std::optional<measure::InstrumentUncertainty>& plan,
                                       const std::optional<measure::InstrumentUncertainty>& settings) {
    ResolvedUncertainty r;
    std::string from;
    auto pick = [&](const char* name, const std::optional<double>& cli, double measure::InstrumentUncertainty::*field) {
        const char* source = "not entered";
        if (cli) r.u.*field = *cli, source = "command line";
        else if (plan) r.u.*field = (*plan).*field, source = "plan";
        else if (settings) r.u.*field = (*settings).*field, source = "settings file";
        from += (from.empty() ? "" : ", ") + std::string(name) + ": " + source;
    };
    pick("temperature_K", options.uTempK, &measure::InstrumentUncertainty::temperatureK);
    pick("heat_pct", options.uHeatPct, &measure::InstrumentUncertainty::heatPct);
    pick("voltage_pct", options.uVoltPct, &measure::InstrumentUncertainty::voltagePct);
    pick("current_pct", options.uCurrPct, &measure::InstrumentUncertainty::currentPct);
    pick("shunt_pct", std::nullopt, &measure::InstrumentUncertainty::shuntPct);
    r.from = from;
    return r;
}

bool ReadUncertaintySettings(const std::string& path, std::optional<measure::InstrumentUncertainty>* settings,
                             std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        settings->reset();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string why;
    *settings = measure::ParseUncertaintySettings(text.str(), &why);
    if (!*settings) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

measure::ModuleInfo ResolveModule(const AnalysisOptions& options, const measure::ModuleInfo& plan) {
    measure::ModuleInfo m = plan;
    if (options.moduleId) m.id = *options.moduleId;
    if (options.couples) m.couples = *options.couples;
    return m;
}

}  // namespace kelvara::cli
