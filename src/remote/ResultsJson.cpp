/*
 * Turns one results CSV row into a JSON object. Header and row are split on commas, each field is
 * typed by FieldValue, and the pairs go into an ordered_json in header order.
 */
#include "remote/ResultsJson.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvara::remote {
namespace {

// The result files hold no quoted fields: their texts are fixed words such as GEN.
std::vector<std::string_view> Fields(std::string_view line) {
    // Splits on every comma with no quoting: a,,b gives three fields, the middle one empty, and an
    // empty line gives one empty field.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return out;
        start = comma + 1;
    }
}

nlohmann::ordered_json FieldValue(std::string_view field) {
    if (field.empty()) return nullptr;
    double v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    // The whole field must parse. nan and inf stay text because non-finite values are kept out,
    // and +5 stays text because from_chars takes no leading plus.
    if (ec == std::errc() && end == field.data() + field.size() && std::isfinite(v)) {
        const bool integral = field.find_first_of(".eE") == std::string_view::npos;
        // With no '.', 'e' or 'E' and a magnitude below 9e15, where doubles hold every integer
        // exactly, the field becomes an integer: 42 gives 42, while 1e3 gives 1000.0.
        if (integral && std::abs(v) < 9.0e15) return static_cast<long long>(v);
        return v;
    }
    return std::string(field);
}

}  // namespace

nlohmann::ordered_json CsvRowJson(std::string_view header, std::string_view row) {
    const auto names = Fields(header);
    const auto values = Fields(row);
    if (names.size() != values.size())
        throw std::invalid_argument("results row has " + std::to_string(values.size()) + " fields, its header " +
                                    std::to_string(names.size()));
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A repeated header name keeps the first one's position but takes the later field's value.
    for (std::size_t i = 0; i < names.size(); ++i) out[std::string(names[i])] = FieldValue(values[i]);
    return out;
}

}  // namespace kelvara::remote
