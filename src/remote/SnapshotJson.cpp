/*
 * Builds the snapshot object by walking the telemetry log's column table, so a column added there
 * appears here under the same key. Each column's format decides whether its value becomes an ISO
 * UTC time, an integer or a rounded number.
 */
#include "remote/SnapshotJson.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "remote/IsoTime.h"

namespace kelvara::remote {
namespace {

using measure::FieldFormat;

// Rounded to the log's decimals, so that the JSON carries 21.3 and not the float's
// 21.299999237060547.
nlohmann::json Rounded(double v, int decimals) {
    if (!std::isfinite(v)) return nullptr;
    // Example at one decimal: -0.04 gives round(-0.4), which is -0.0, so r == 0 holds and 0.0 is
    // returned.
    const double scale = std::pow(10.0, decimals);
    const double r = std::round(v * scale) / scale;
    return r == 0 ? 0.0 : r;  // no "-0.0" for a reading that rounds to zero
}

}  // namespace

nlohmann::json SnapshotJson(const SnapshotView& snapshot) {
    nlohmann::json out = nlohmann::json::object();
    for (const measure::LogColumn& c : measure::TelemetryLogColumns()) {
        const std::string key(c.name);
        switch (c.format) {
            case FieldFormat::ClockTime:
                out[key] = IsoUtc(snapshot.captured);
                break;
            case FieldFormat::Unsigned:
            case FieldFormat::Hex2:
            case FieldFormat::Hex4:
                // Hex columns go out as their integer value, not as hex text.
                out[key] = static_cast<std::uint64_t>(c.value(snapshot.values));
                break;
            case FieldFormat::Fixed1:
                out[key] = Rounded(c.value(snapshot.values), 1);
                break;
            case FieldFormat::Fixed2:
                out[key] = Rounded(c.value(snapshot.values), 2);
                break;
            case FieldFormat::Fixed4:
                out[key] = Rounded(c.value(snapshot.values), 4);
                break;
        }
    }
    // These two keys are added after the columns and are not in the log's column table.
    out["board_time"] = snapshot.values.Time;
    out["connected"] = snapshot.connected;
    return out;
}

}  // namespace kelvara::remote
