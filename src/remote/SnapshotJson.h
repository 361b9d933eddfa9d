#pragma once
// The bench's current line as JSON for the page, the API and the MQTT telemetry: one key per
// column of the *.ztxt log (same names, so a reader of one reads the other), plus `board_time` and
// `connected`. Readings are numbers rounded as the log rounds them, hex columns their integer
// value, SysTime the line's UTC capture time in ISO 8601. A value that is not finite is null
// (JSON has no NaN).
#include <chrono>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "measure/TelemetryLogRow.h"

namespace kelvara::remote {

struct SnapshotView {
    TelemetrySnapshot values;
    std::chrono::system_clock::time_point captured;  // when the line was applied
    bool connected = false;
};

nlohmann::json SnapshotJson(const SnapshotView& snapshot);

}  // namespace kelvara::remote
