/*
 * Writes a recording's sidecar as indented JSON. An optional value that is unknown is written as
 * null. RowsJson describes how rows are sampled, SettingsJson describes the bench state, and
 * LocalIsoText stamps the start time with its UTC offset.
 */
#include "measure/RecordingSidecar.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "measure/RecordJson.h"

namespace kelvara::measure {
namespace {

using Json = RecordJsonValue;

template <typename T>
Json OrNull(const std::optional<T>& value) { return value ? Json(*value) : Json(nullptr); }

Json RowsJson(const RowSelection& s) {
    switch (s.kind) {
    // Each way of selecting rows writes an object with its own single key, so a reader can tell
    // them apart by the key alone.
    case RowSelection::Kind::EveryNth: return {{"every_nth_line", s.every}};
    case RowSelection::Kind::PerInterval: return {{"one_per_ms", s.interval.count()}};
    case RowSelection::Kind::EveryLine: break;
    }
    // EveryLine, and any kind not listed above, end up here.
    return {{"every_line", true}};
}

Json SettingsJson(const RecordingBench& b) {
    // An optional bool gives three states: "PC", "local", or null while the board has not said its
    // mode.
    const Json control = b.pcMode ? Json(*b.pcMode ? "PC" : "local") : Json(nullptr);
    const Json range = b.lowCurrentRange ? Json(*b.lowCurrentRange ? "low" : "high") : Json(nullptr);
    return {{"control", control},
            {"current_range", range},
            {"couples", b.couples > 0 ? Json(b.couples) : Json(nullptr)},
            {"hot", {{"setpoint_C", b.settings.hotSetC}, {"regulator_on", b.settings.hotRunning}}},
            {"cold", {{"setpoint_C", b.settings.coldSetC}, {"regulator_on", b.settings.coldRunning}}},
            {"load_level", OrNull(b.loadLevel)}};
}

}  // namespace

std::string LocalIsoText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // For times before the epoch, the remainder is negative, so it is moved into the range 0 to
    // 999.
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds east of UTC. For example, -16200 gives -270 minutes, which is
    // written as "-04:30".
    const long offsetMinutes = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03lld%c%02ld:%02ld", date, ms, offsetMinutes < 0 ? '-' : '+',
                  std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
    return text;
}

std::string RecordingSidecarJson(const RecordingSidecar& s) {
    Json root;
    root["file"] = s.file;
    root["start_local"] = LocalIsoText(s.start);
    root["start_utc"] = UtcText(s.start);
    root["software"] = s.software;
    root["board"] = BoardJson(s.bench.board);
    root["module"] = {{"id", TextOrNull(s.moduleId)}};
    root["telemetry_period_ms"] = OrNull(s.telemetryPeriodMs);
    root["rows"] = RowsJson(s.selection);
    root["separators"] = {{"decimal", std::string(1, s.separators.decimal)}, {"time", std::string(1, s.separators.time)}};
    root["settings"] = SettingsJson(s.bench);
    // ordered_json keeps the keys in the order they were set above. dump(2) indents by two spaces,
    // and a final newline ends the file.
    return root.dump(2) + "\n";
}

}  // namespace kelvara::measure
