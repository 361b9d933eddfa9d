// kelvara-cli history: the runs of the module history, as a table or JSON.
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/CliCommand.h"
#include "cli/HistoryArguments.h"
#include "measure/SessionFiles.h"

namespace kelvara::cli {
namespace {

using measure::HistoryFigure;
using measure::HistoryRun;

// Absent values become null, and so do NaN and infinite ones, since JSON has no number for them.
nlohmann::json NumberOrNull(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// An empty string is written as null rather than "". This applies to the start time, module id,
// flags and unreadable reason.
nlohmann::json TextOrNull(const std::string& text) { return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text); }

// Each run gets fixed keys. Each of the five figures adds its value and a "u_" key for its
// uncertainty, for example "ZT" and "u_ZT", both null when absent.
nlohmann::json RunJson(const HistoryRun& r) {
    nlohmann::json run = {{"folder", r.folder},
                          {"start_utc", TextOrNull(r.startUtc)},
                          {"module_id", TextOrNull(r.moduleId)},
                          {"source", r.source},
                          {"steps", r.steps},
                          {"dT_min_K", NumberOrNull(r.dTMinK)},
                          {"dT_max_K", NumberOrNull(r.dTMaxK)},
                          {"flags", TextOrNull(r.flags)},
                          {"unreadable", TextOrNull(r.unreadable)}};
    const std::pair<const char*, const HistoryFigure*> figures[] = {
        {"Rint_ohm", &r.rOhm}, {"S_V_per_K", &r.sVPerK}, {"K_W_per_K", &r.kWPerK}, {"ZT", &r.zt}, {"Pmax_W", &r.pmaxW}};
    for (const auto& [name, f] : figures) {
        run[name] = NumberOrNull(f->value);
        run[std::string("u_") + name] = NumberOrNull(f->u);
    }
    return run;
}

std::string FigureCell(const HistoryFigure& f) {
    if (!f.value) return "-";
    char text[48];
    if (f.u) std::snprintf(text, sizeof text, "%.4g±%.2g", *f.value, *f.u);
    else std::snprintf(text, sizeof text, "%.4g", *f.value);
    return text;
}

// Prints the minimum and maximum dT to one decimal, so 2.04 and 30.96 give "2.0..31.0". No minimum
// gives "-".
std::string RangeCell(const HistoryRun& r) {
    if (!r.dTMinK) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f..%.1f", *r.dTMinK, *r.dTMaxK);
    return text;
}

// Prints one header, then one row per run in the order given. An unreadable folder gets its reason
// in place of the steps and figures, and a run's flags follow its folder.
void PrintTable(const std::vector<HistoryRun>& runs) {
    if (runs.empty()) {
        std::printf("no runs in the history\n");
        return;
    }
    std::printf("%-20s  %-12s  %-8s  %5s  %-11s  %-16s  %-18s  %-18s  %-14s  %-18s  %s\n", "start (UTC)", "module",
                "source", "steps", "dT/K", "R/Ω", "S/(V/K)", "K/(W/K)", "ZT", "Pmax/W", "folder");
    for (const HistoryRun& r : runs) {
        if (!r.unreadable.empty()) {
            std::printf("%-20s  %-12s  %-8s  unreadable: %s  %s\n", r.startUtc.empty() ? "-" : r.startUtc.c_str(),
                        r.moduleId.empty() ? "-" : r.moduleId.c_str(), r.source.c_str(), r.unreadable.c_str(),
                        r.folder.c_str());
            continue;
        }
        std::printf("%-20s  %-12s  %-8s  %5d  %-11s  %-16s  %-18s  %-18s  %-14s  %-18s  %s%s%s\n", r.startUtc.c_str(),
                    r.moduleId.empty() ? "-" : r.moduleId.c_str(), r.source.c_str(), r.steps, RangeCell(r).c_str(),
                    FigureCell(r.rOhm).c_str(), FigureCell(r.sVPerK).c_str(), FigureCell(r.kWPerK).c_str(),
                    FigureCell(r.zt).c_str(), FigureCell(r.pmaxW).c_str(), r.folder.c_str(),
                    r.flags.empty() ? "" : "  flags: ", r.flags.c_str());
    }
}

// Folders from --add go in before the refresh, so they are read and can appear in this same
// listing.
int RunHistory(const std::vector<std::string>& args) {
    std::string error;
    const auto a = ParseHistoryArguments(args, &error);
    if (!a) {
        std::fprintf(stderr, "kelvara-cli history: %s; see 'kelvara-cli history --help'.\n", error.c_str());
        return kExitUsage;
    }
    measure::HistoryIndex index;
    // Failing to open the index is exit 1, not a usage error.
    if (!index.Open(measure::DefaultHistoryPath(), measure::SessionsRoot())) {
        std::fprintf(stderr, "kelvara-cli history: %s\n", index.Error().c_str());
        return kExitFailure;
    }
    for (const std::string& folder : a->add) {
        // The first folder that cannot be added stops the command with exit 1.
        if (!index.Add(folder)) {
            std::fprintf(stderr, "kelvara-cli history: cannot add %s: %s\n", folder.c_str(), index.Error().c_str());
            return kExitFailure;
        }
    }
    // A freshly made index has just read every folder; otherwise read them again now.
    const bool fresh = index.Rebuilt() ? true : a->rebuild ? index.Rebuild() : index.Refresh();
    if (!fresh) {
        std::fprintf(stderr, "kelvara-cli history: %s\n", index.Error().c_str());
        return kExitFailure;
    }
    const std::vector<HistoryRun> runs = index.Query(a->filter);
    // Query reports trouble only through Error(), so a non-empty error after it fails the command
    // even if some runs came back.
    if (!index.Error().empty()) {
        std::fprintf(stderr, "kelvara-cli history: %s\n", index.Error().c_str());
        return kExitFailure;
    }
    if (a->json) {
        nlohmann::json list = nlohmann::json::array();
        for (const HistoryRun& r : runs) list.push_back(RunJson(r));
        // The output is pretty-printed with a two-space indent under one "runs" key, and an empty
        // history gives an empty array.
        std::printf("%s\n", nlohmann::json{{"runs", list}}.dump(2).c_str());
    } else {
        PrintTable(runs);
    }
    return kExitOk;
}

// Registers the subcommand at static initialisation.
const CommandRegistrar registrar({"history", "the runs measured so far, newest first, by module and date",
                                  HistoryUsage(), RunHistory});

}  // namespace
}  // namespace kelvara::cli
