/*
 * Turns the bench access and the session extras into JSON for the page, the API and the feed. Each
 * call reads fresh values from the bench access. An absent extra leaves its field at the
 * BenchStatus default, or leaves the trend answer in its empty shape.
 */
#include "remote/BenchWebSource.h"

#include <nlohmann/json.hpp>

#include "measure/CsvFiles.h"
#include "remote/ResultsJson.h"
#include "remote/SnapshotJson.h"
#include "remote/TrendJson.h"

namespace kelvara::remote {
namespace {

const char* StateName(RunState state) {
    switch (state) {
        case RunState::Idle: return "IDLE";
        case RunState::Running: return "RUNNING";
        case RunState::Done: return "DONE";
        case RunState::Failed: return "FAILED";
    }
    // Reached only for a value outside the four enumerators, which is reported as IDLE.
    return "IDLE";
}

}  // namespace

nlohmann::json BenchWebSource::Snapshot() {
    const BenchReading r = context_.bench.Reading();
    return SnapshotJson({r.values, r.captured, r.connected});
}

BenchStatus BenchWebSource::StatusNow() {
    BenchStatus s;
    const BenchReading r = context_.bench.Reading();
    s.name = context_.benchName ? context_.benchName() : std::string();
    s.serial = context_.bench.Serial();
    s.connected = r.connected;
    // The mode is filled in only while connected, so a disconnected bench keeps BenchStatus's
    // default mode.
    if (r.connected) s.mode = context_.bench.PcMode() ? "PC" : "LOCAL";
    const RunProgress sweep = context_.bench.SweepState();
    s.sweep = {StateName(sweep.state), sweep.at, sweep.of, sweep.reason, sweep.folder};
    const RunProgress campaign = context_.bench.CampaignState();
    s.campaign = {StateName(campaign.state), campaign.at, campaign.of, "", campaign.reason, campaign.folder};
    if (extras_.recording) s.recording = extras_.recording();
    if (extras_.clients) s.clients = extras_.clients();
    s.results = static_cast<int>(context_.bench.ResultRows().size());
    return s;
}

nlohmann::json BenchWebSource::Status() { return StatusJson(StatusNow()); }

nlohmann::json BenchWebSource::Trend(int seconds) {
    // Without a trend source, the answer keeps the same shape: the requested seconds, an empty
    // time array and no channels.
    nlohmann::json out = {{"seconds", seconds}, {"time", nlohmann::json::array()}, {"channels", nlohmann::json::object()}};
    if (extras_.trends)
        extras_.trends([&](const measure::TrendHistory& history, double now) { out = TrendJson(history, now, seconds); });
    return out;
}

nlohmann::ordered_json BenchWebSource::Results() {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    const std::string header = measure::ResultsCsvHeader();
    // Every row is converted with the same header, so the field names follow
    // measure::ResultsCsvHeader.
    for (const std::string& row : context_.bench.ResultRows()) rows.push_back(CsvRowJson(header, row));
    return rows;
}

}  // namespace kelvara::remote
