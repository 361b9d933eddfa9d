/*
 * Parses the options that state the measurement's uncertainties and the module, and merges them
 * with the plan's and the settings file's values. TakeAnalysisOption offers the argument at the
 * reader's cursor to each option in turn. A match consumes it and returns true even when its value
 * is bad, leaving the error on the reader, so the caller's loop moves on and stops on Failed. The
 * two Resolve functions then let command-line values override the others.
 */
#include "cli/AnalysisOptions.h"

namespace kelvara::cli {

namespace {

// Returns true whenever the option was present, valid or not. A bad value also leaves out empty,
// e.g. --u-temp 150 gives "bad --u-temp '150': kelvin, 0 to 100".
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
        // An empty ID is reported but still stored; the reader's failure is what the caller acts
        // on.
        if (v->empty()) reader.Fail("--module must name the module");
        options.moduleId = *v;
        return true;
    }
    if (auto v = reader.TakeValue("--couples")) {
        // The 100000 cap keeps the cast to int below from overflowing.
        const auto n = ParseWhole(*v, 1, 100000);
        if (!n) reader.Fail("bad --couples '" + *v + "': a whole number from 1");
        else options.couples = static_cast<int>(*n);
        return true;
    }
    // Nothing matched: false, unless an error is already pending, so a caller's loop that checks
    // Failed still ends.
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

ResolvedUncertainty ResolveUncertainty(const AnalysisOptions& options,
                                       const std::optional<measure::InstrumentUncertainty>& plan,
                                       const std::optional<measure::InstrumentUncertainty>& settings) {
    // Forwards the four command-line values in this order, temperature, heat, voltage, current,
    // together with the plan's and the file's sets.
    return measure::ResolveUncertainty({options.uTempK, options.uHeatPct, options.uVoltPct, options.uCurrPct}, plan,
                                       settings);
}

measure::ModuleInfo ResolveModule(const AnalysisOptions& options, const measure::ModuleInfo& plan) {
    measure::ModuleInfo m = plan;
    // Only given fields override; every other field of the plan passes through unchanged.
    if (options.moduleId) m.id = *options.moduleId;
    if (options.couples) m.couples = *options.couples;
    return m;
}

}  // namespace kelvara::cli
