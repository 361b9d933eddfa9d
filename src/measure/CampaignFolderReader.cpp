/*
 * Rebuilds a campaign's runs from its folder: results.csv gives one run per step (source,
 * setpoints, couple count), then each points.csv row whose step has a run is appended to that run.
 * Both files must begin with their exact header, though points.csv may also carry the older header
 * without the averaging columns. run.json, when it can be read, supplies the GEN shunt and the
 * uncertainties given to every run. A refusal returns an error naming the file and, where it
 * applies, the line, with no runs.
 */
#include "measure/CampaignFolderReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "measure/CsvFiles.h"

namespace kelvara::measure {
namespace {

std::vector<std::string> Fields(const std::string& line) { return CsvFields(line); }

template <typename T>
std::optional<T> Parse(const std::string& text) {
    // The whole text must be consumed: "12x" and "" both give nullopt, and from_chars takes no
    // leading '+' or whitespace.
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Lines of a file after its header, which must be `header`.
bool ReadLines(const std::filesystem::path& path, const std::string& header, std::vector<std::vector<std::string>>& rows,
               std::string& error) {
    std::ifstream in(path);
    std::string line;
    // A missing file and an empty one get the same message.
    if (!in || !std::getline(in, line)) {
        error = path.string() + ": cannot be read";
        return false;
    }
    // Strips a trailing CR so that a file written with CRLF line ends still matches the header.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != header) {
        error = path.string() + ": not a campaign file (its first line is not the expected header)";
        return false;
    }
    // Every later line must have as many fields as the header.
    const std::size_t width = Fields(header).size();
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty() || line == "\r") continue;
        auto fields = Fields(line);
        // A kill can leave the last line cut short: that line alone is dropped.
        if (fields.size() != width) {
            // Only when nothing follows is a short line taken as cut off by a kill; a wrong width
            // anywhere else refuses the file.
            if (in.peek() == EOF) break;
            error = path.string() + ": line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                    " fields, not " + std::to_string(width);
            return false;
        }
        rows.push_back(std::move(fields));
    }
    return true;
}

std::size_t CouplesColumn() {
    // Found once from the results header and kept for every later call; a function-local static is
    // initialised only once even across threads.
    static const std::size_t column = [] {
        const auto names = Fields(ResultsCsvHeader());
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), "couples") - names.begin());
    }();
    return column;
}

// What run.json says the runs were taken with, when the folder has one: a LOAD run is analysed at
// the module's terminals with the GEN shunt, and every run with the instrument uncertainties, as
// when it was measured.
struct FolderRecord {
    float genShunt = 0;
    InstrumentUncertainty uncertainty;
};

// A missing, unparsable or non-object run.json leaves the defaults, so genShunt stays 0.
FolderRecord ReadRecord(const std::filesystem::path& dir) {
    FolderRecord r;
    std::ifstream in(dir / "run.json");
    if (!in) return r;
    // With exceptions off, a malformed file yields a discarded value instead of throwing.
    const nlohmann::json record = nlohmann::json::parse(in, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return r;
    // Sets `out` only when the named object exists and the field is a number, converting it to
    // out's own type (float for the shunt).
    auto number = [&](const char* object, const char* name, auto& out) {
        const auto o = record.find(object);
        if (o == record.end() || !o->is_object()) return;
        const auto v = o->find(name);
        if (v != o->end() && v->is_number()) out = v->get<std::remove_reference_t<decltype(out)>>();
    };
    number("board", "shunt_GEN_ohm", r.genShunt);
    number("uncertainty", "temperature_K", r.uncertainty.temperatureK);
    number("uncertainty", "heat_pct", r.uncertainty.heatPct);
    number("uncertainty", "voltage_pct", r.uncertainty.voltagePct);
    number("uncertainty", "current_pct", r.uncertainty.currentPct);
    number("uncertainty", "shunt_pct", r.uncertainty.shuntPct);
    return r;
}

}  // namespace

CampaignFolderReading ReadCampaignFolder(const std::string& folder) {
    CampaignFolderReading reading;
    const std::filesystem::path dir(folder);
    std::vector<std::vector<std::string>> results, points;
    // ReadLines has already put the reason in reading.error.
    if (!ReadLines(dir / "results.csv", ResultsCsvHeader(), results, reading.error)) return reading;
    // Folders written before the points carried their averaging columns read as single lines.
    const std::string before = PointsCsvHeader().substr(0, PointsCsvHeader().find(",samples,"));
    // The current header is tried first; when both attempts fail, the error kept is the one from
    // the current header.
    if (!ReadLines(dir / "points.csv", PointsCsvHeader(), points, reading.error)) {
        std::string error;
        if (!ReadLines(dir / "points.csv", before, points, error)) return reading;
        reading.error.clear();
    }

    const FolderRecord record = ReadRecord(dir);
    // Maps a step number to its run's index in reading.runs, so points can find their run whatever
    // order the steps came in.
    std::map<int, std::size_t> runOfStep;
    for (const auto& r : results) {
        const auto step = Parse<int>(r[0]);
        const auto source = SourceFromName(r[8]);
        // An unparsable step, a step seen twice or an unknown source refuses the whole folder, and
        // runs is cleared so no partial result is returned.
        if (!step || !source || runOfStep.count(*step)) {
            reading.error = (dir / "results.csv").string() + ": step '" + r[0] + "' is not a new step number or source '" + r[8] + "' is unknown";
            reading.runs.clear();
            return reading;
        }
        SweepRun run;
        run.source = *source;
        // An unreadable setpoint or couple count reads as 0 and does not refuse the row.
        run.hotSetC = Parse<double>(r[1]).value_or(0);
        run.coldSetC = Parse<double>(r[2]).value_or(0);
        run.couples = Parse<int>(r[CouplesColumn()]).value_or(0);
        run.uncertainty = record.uncertainty;
        runOfStep[*step] = reading.runs.size();
        reading.runs.push_back(run);
    }
    for (const auto& p : points) {
        const auto step = Parse<int>(p[0]);
        // A step number that will not parse is treated like one with no results row.
        const auto it = step ? runOfStep.find(*step) : runOfStep.end();
        if (it == runOfStep.end()) continue;  // a step cut off before its results row: not a run
        SweepRun& run = reading.runs[it->second];
        SweepPoint point;
        // Points are numbered in file order within their own run, from 0.
        point.index = static_cast<int>(run.points.size());
        point.loadLevel = static_cast<std::uint8_t>(Parse<int>(p[2]).value_or(0));
        // Anything other than "0", an empty field included, counts as settled.
        point.settled = p[3] != "0";
        point.waitSeconds = Parse<double>(p[4]).value_or(0);
        point.values.Time = Parse<std::uint32_t>(p[5]).value_or(0);
        // Temperatures and heats that will not parse become NaN rather than 0, so they read as
        // absent and not as a real zero.
        const float nan = NAN;
        point.values.THot = Parse<float>(p[6]).value_or(nan);
        point.values.TCold = Parse<float>(p[7]).value_or(nan);
        point.values.QHot = Parse<float>(p[8]).value_or(nan);
        point.values.QCold = Parse<float>(p[9]).value_or(nan);
        // The CSV holds one voltage and one current; the run's source decides whether they are the
        // LOAD or the GEN readings.
        const float volts = Parse<float>(p[10]).value_or(nan), amps = Parse<float>(p[11]).value_or(nan);
        (run.source == Source::Load ? point.values.ULoad : point.values.UGen) = volts;
        (run.source == Source::Load ? point.values.ILoad : point.values.IGen) = amps;
        point.values.LoadLevel = point.loadLevel;
        // More than 18 fields only occur with the current header, whose extra columns hold
        // samples, the two spreads and the dT rate; rows under the older header keep SweepPoint's
        // defaults for these.
        if (p.size() > 17) {
            point.samples = Parse<int>(p[14]).value_or(1);
            (run.source == Source::Load ? point.spread.ULoad : point.spread.UGen) = Parse<double>(p[15]).value_or(NAN);
            (run.source == Source::Load ? point.spread.ILoad : point.spread.IGen) = Parse<double>(p[16]).value_or(NAN);
            point.dTRatePerMin = Parse<double>(p[17]).value_or(NAN);
        }
        // The shunt comes from run.json and is 0 when the folder has none.
        point.values.RGen = record.genShunt;
        run.points.push_back(point);
    }
    return reading;
}

}  // namespace kelvara::measure
