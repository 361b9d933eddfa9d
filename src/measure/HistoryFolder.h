#pragma once
// What the module history keeps of one result folder, read from its run.json and results.csv (the
// folder stays the truth; this is a summary of it). A folder that cannot be read is still listed,
// with the reason.
#include <filesystem>
#include <optional>
#include <string>

namespace kelvara::measure {

struct HistoryFigure {
    std::optional<double> value, u;  // u: standard uncertainty (k = 1)
};

struct HistoryRun {
    std::string folder;                // absolute path
    std::string startUtc;              // run.json's start_utc, ISO 8601
    std::string moduleId;              // "" when not given
    std::string source;                // "sweep", "campaign", "serve", "window"
    int steps = 0;                     // rows of results.csv
    std::optional<double> dTMinK, dTMaxK;
    // The key figures of the step with the largest dT (a campaign's hottest step; a sweep's only one).
    HistoryFigure rOhm, sVPerK, kWPerK, zt, pmaxW;
    std::string flags;                 // every step's flags, each once, ';'-joined
    std::string unreadable;            // why the folder could not be read; empty when it read
};

// `source` names the writer when known; empty: "campaign" when run.json holds a plan, else "sweep".
HistoryRun ReadHistoryFolder(const std::filesystem::path& folder, const std::string& source = {});

}  // namespace kelvara::measure
