/*
 * Builds the text of run.json and the pieces it needs. AbsentColumns merges each step's
 * empty-column reasons into one text per column, RunRecordJson lays a RunRecord out as two-space
 * indented JSON, and UtcText formats a time point for the start and end fields.
 */
#include "measure/RunRecord.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "measure/CsvFiles.h"
#include "measure/RecordJson.h"

namespace kelvara::measure {

namespace {

using Json = RecordJsonValue;

}  // namespace

// Reasons are gathered per column in step order, then joined with "; ". With several steps each
// gets a 1-based "step N: " prefix, so a column empty in steps 1 and 3 reads "step 1: why; step 3:
// why". With one step the reason stands alone.
std::map<std::string, std::string> AbsentColumns(const std::vector<RunResults>& steps) {
    std::map<std::string, std::vector<std::string>> reasons;
    for (std::size_t i = 0; i < steps.size(); ++i)
        for (const auto& [column, why] : AbsentResultColumns(steps[i]))
            reasons[column].push_back(steps.size() > 1 ? "step " + std::to_string(i + 1) + ": " + why : why);
    std::map<std::string, std::string> absent;
    for (const auto& [column, list] : reasons) {
        std::string text;
        for (const std::string& r : list) text += (text.empty() ? "" : "; ") + r;
        absent[column] = text;
    }
    return absent;
}

std::string RunRecordJson(const RunRecord& r) {
    Json root;
    root["software"] = r.software;
    root["board"] = BoardJson(r.board);
    // A couples count of zero or less is written as null rather than as a number.
    root["module"] = {{"id", TextOrNull(r.module.id)},
                      {"couples", r.module.couples > 0 ? Json(r.module.couples) : Json(nullptr)},
                      {"notes", TextOrNull(r.module.notes)}};
    root["mounting"] = {{"pressure_MPa", r.mounting.pressureMPa ? Json(*r.mounting.pressureMPa) : Json(nullptr)},
                        {"interface", TextOrNull(r.mounting.interface)}};
    root["uncertainty"] = {{"temperature_K", r.uncertainty.temperatureK},
                           {"heat_pct", r.uncertainty.heatPct},
                           {"voltage_pct", r.uncertainty.voltagePct},
                           {"current_pct", r.uncertainty.currentPct},
                           {"shunt_pct", r.uncertainty.shuntPct},
                           {"coverage", "k = 1 (standard uncertainties)"},
                           {"from", r.uncertaintyFrom}};
    root["start_utc"] = r.startUtc;
    root["end_utc"] = TextOrNull(r.endUtc);
    if (r.planJson) {
        // Parsing without exceptions yields a discarded value on bad text. Such text is kept as a
        // JSON string, and text that parses is embedded as an object.
        Json plan = Json::parse(*r.planJson, nullptr, false);
        root["plan"] = plan.is_discarded() ? Json(*r.planJson) : plan;
    }
    // The key is always present, as an empty object when no column is empty.
    root["absent"] = Json::object();
    for (const auto& [column, why] : r.absent) root["absent"][column] = why;
    return root.dump(2) + "\n";
}

std::string UtcText(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // gmtime_r fills the caller's struct, so no shared static buffer is involved.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace kelvara::measure
