#pragma once
// Pieces shared by the JSON records measure writes beside its files (run.json, a recording's
// sidecar), so that the board reads the same in each.
#include <string>

#include <nlohmann/json.hpp>

#include "measure/RunRecord.h"

namespace kelvara::measure {

using RecordJsonValue = nlohmann::ordered_json;

// A text left unset is written as null, not as "" that a reader could take for a value.
inline RecordJsonValue TextOrNull(const std::string& text) { return text.empty() ? RecordJsonValue(nullptr) : RecordJsonValue(text); }

inline RecordJsonValue BoardJson(const BoardRecord& b) {
    return {{"serial", TextOrNull(b.serial)},
            {"shunt_GEN_ohm", b.rGenOhm},
            {"shunt_LOAD_ohm", b.rLoadOhm},
            {"hot_sensor_factor", b.hotSensorFactor},
            {"cold_sensor_factor", b.coldSensorFactor}};
}

}  // namespace kelvara::measure
