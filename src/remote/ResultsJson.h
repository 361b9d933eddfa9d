#pragma once
// A results.csv row as a JSON object keyed by the file's header, for `/api/v1/results` and the
// MQTT `results` topic: a field that reads whole as a number is a number, an empty field (a figure
// that could not be computed) is null, anything else (the source, "GEN") stays text. The keys keep
// the file's column order: readers show them as they come.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvara::remote {

// Throws std::invalid_argument naming both counts when the row has not the header's field count
// (a writer's mistake, not data to guess at).
nlohmann::ordered_json CsvRowJson(std::string_view header, std::string_view row);

}  // namespace kelvara::remote
