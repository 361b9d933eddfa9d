/*
 * Summarises one result folder for the module history. ReadHistoryFolder normalises the path and
 * takes the start, module and campaign mark from run.json. Without run.json, the start comes from
 * the folder name or from results.csv's write time. It then scans results.csv for the step count,
 * the dT range, the union of flags and the figures of the hottest step. Failures come back as text
 * in unreadable.
 */
#include "measure/HistoryFolder.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <time.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "measure/CsvFiles.h"
#include "measure/RunRecord.h"

namespace kelvara::measure {
namespace {

namespace fs = std::filesystem;

// Only a field read whole counts: an empty field, "1.5x" or trailing spaces give nullopt rather
// than a partial number.
std::optional<double> Number(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// run.json: the start, the module and whether a plan made it a campaign. An error text, or "".
std::string ReadRunJson(const fs::path& path, HistoryRun& run, bool& campaign) {
    std::ifstream in(path);
    if (!in) return path.string() + ": cannot be read";
    const nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return path.string() + ": not JSON";
    if (!root.contains("start_utc") || !root["start_utc"].is_string())
        return path.string() + ": no start_utc";
    run.startUtc = root["start_utc"].get<std::string>();
    if (root.contains("module") && root["module"].is_object() && root["module"].contains("id") &&
        root["module"]["id"].is_string())
        run.moduleId = root["module"]["id"].get<std::string>();
    campaign = root.contains("plan") && !root["plan"].is_null();
    return {};
}

std::string ReadResults(const fs::path& path, HistoryRun& run) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return path.string() + ": cannot be read";
    const std::vector<std::string> header = CsvFields(line);
    std::map<std::string, std::size_t> column;
    // Columns are found by name, so their order in the file may vary; a repeated name keeps its
    // last index.
    for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    for (const char* needed : {"dT_K", "flags"})
        if (!column.count(needed)) return path.string() + ": not a results file (no " + needed + " column)";

    std::set<std::string> flags;
    std::vector<std::string> hottest;
    std::optional<double> hottestDT;
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty() || line == "\r") continue;
        const std::vector<std::string> fields = CsvFields(line);
        if (fields.size() != header.size())
            return path.string() + ": line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                   " fields, not " + std::to_string(header.size());
        ++run.steps;
        const std::optional<double> dT = Number(fields[column["dT_K"]]);
        if (dT) {
            if (!run.dTMinK || *dT < *run.dTMinK) run.dTMinK = dT;
            if (!run.dTMaxK || *dT > *run.dTMaxK) run.dTMaxK = dT;
        }
        // The first row is taken unconditionally, so a file with no numeric dT still yields
        // figures; after that only a strictly larger dT replaces it. E.g. dT 10, empty, 30 keeps
        // the third row, and a tie keeps the earlier row.
        if (hottest.empty() || (dT && (!hottestDT || *dT > *hottestDT))) {
            hottest = fields;
            hottestDT = dT;
        }
        std::stringstream list(fields[column["flags"]]);
        for (std::string flag; std::getline(list, flag, ';');)
            if (!flag.empty()) flags.insert(flag);
    }
    // The std::set leaves the flags sorted and unique: "b;a" on one step and "a" on another give
    // "a;b".
    for (const std::string& flag : flags) run.flags += (run.flags.empty() ? "" : ";") + flag;
    if (hottest.empty()) return {};
    // A column absent from the header leaves that value or u empty instead of failing the read.
    const auto figure = [&](const char* name, const char* uName) {
        HistoryFigure f;
        if (auto it = column.find(name); it != column.end()) f.value = Number(hottest[it->second]);
        if (auto it = column.find(uName); it != column.end()) f.u = Number(hottest[it->second]);
        return f;
    };
    run.rOhm = figure("Rint_ohm", "u_Rint_ohm");
    run.sVPerK = figure("S_V_per_K", "u_S_V_per_K");
    run.kWPerK = figure("K_W_per_K", "u_K_W_per_K");
    run.zt = figure("ZT", "u_ZT");
    run.pmaxW = figure("Pmax_W", "u_Pmax_W");
    return {};
}

// A folder without run.json (the window's session folders have none): its start from the name the
// session gave it (local time), else from when results.csv was last written.
std::string StartWithoutRunJson(const fs::path& folder) {
    std::tm local{};
    const std::string name = folder.filename().string();
    const char* end = ::strptime(name.c_str(), "%Y-%m-%d_%H-%M-%S", &local);
    std::error_code ec;
    // Text after the parsed seconds is accepted only when it begins with '_'; tm_isdst -1 lets
    // mktime decide daylight saving for this local time.
    if (end && (*end == '\0' || *end == '_')) {
        local.tm_isdst = -1;
        return UtcText(std::chrono::system_clock::from_time_t(std::mktime(&local)));
    }
    // Without a parsable name or a readable write time the start stays empty; the folder is still
    // read.
    const auto written = fs::last_write_time(folder / "results.csv", ec);
    if (ec) return {};
    return UtcText(std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
}

}  // namespace

HistoryRun ReadHistoryFolder(const fs::path& folder, const std::string& source) {
    HistoryRun run;
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    // Falls back to the given path if absolute fails; normalising and dropping a trailing '/' (but
    // not a lone root) gives one folder one key text.
    run.folder = (error ? folder : absolute).lexically_normal().string();
    if (run.folder.size() > 1 && run.folder.back() == '/') run.folder.pop_back();
    bool campaign = false;
    std::error_code ec;
    // A run.json that fails to read sets unreadable, which skips results.csv below; without
    // run.json, campaign stays false.
    if (fs::exists(folder / "run.json", ec)) run.unreadable = ReadRunJson(folder / "run.json", run, campaign);
    else run.startUtc = StartWithoutRunJson(folder);
    if (run.unreadable.empty()) run.unreadable = ReadResults(folder / "results.csv", run);
    run.source = !source.empty() ? source : campaign ? "campaign" : "sweep";
    return run;
}

}  // namespace kelvara::measure
