/*
 * Parses run.json with ordered_json, so keys keep their file order. The top-level "plan" becomes
 * indented text and an "absent" object becomes a map from column to reason. Every other member is
 * flattened into dotted paths with printable texts. IndentedJson uses the same indenting for any
 * plan text and falls back to the raw text when it is not JSON.
 */
#include "report/RunJson.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "report/ReportNumbers.h"

namespace kelvara::report {
namespace {

using Json = nlohmann::ordered_json;

std::string ScalarText(const Json& value) {
    if (value.is_null()) return "not given";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    // Integers are dumped exactly; other numbers use %.7g, so 0.012345678 prints as "0.01234568".
    if (value.is_number_integer() || value.is_number_unsigned()) return value.dump();
    if (value.is_number()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.7g", value.get<double>());
        return text;
    }
    return value.dump();
}

void Flatten(const Json& value, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
    // {"board":{"serial":"A1"}} gives ("board.serial", "A1"). An empty object, or an array,
    // becomes one entry holding its JSON dump, e.g. "{}".
    if (value.is_object() && !value.empty()) {
        for (const auto& [key, member] : value.items()) Flatten(member, path.empty() ? key : path + "." + key, out);
    } else {
        out.emplace_back(path, value.is_array() ? value.dump() : ScalarText(value));
    }
}

}  // namespace

std::optional<double> RunJsonView::Number(const std::string& path) const { return ParseNumber(Text(path)); }

// A linear search that returns the first matching path.
std::string RunJsonView::Text(const std::string& path) const {
    for (const auto& [p, text] : values)
        if (p == path) return text;
    return "";
}

RunJsonView ReadRunJson(const std::string& text) {
    RunJsonView view;
    Json json;
    try {
        json = Json::parse(text);
    } catch (const std::exception& e) {
        view.error = e.what();
        return view;
    }
    if (!json.is_object()) {
        view.error = "not a JSON object";
        return view;
    }
    view.parsed = true;
    for (const auto& [key, member] : json.items()) {
        if (key == "plan") {
            view.plan = IndentedJson(member.dump());
        } else if (key == "absent" && member.is_object()) {
            for (const auto& [column, why] : member.items()) view.absent[column] = ScalarText(why);
        } else {
            Flatten(member, key, view.values);
        }
    }
    return view;
}

namespace {

constexpr std::size_t kInlineChars = 72;

// Indented two spaces a level, but an object or array that fits in a short line stays on one, so
// a plan's steps read one to a line.
void Indent(const Json& value, int depth, std::string& out) {
    const std::string compact = value.dump();
    // A value stays on one line when it is a scalar or empty, or when its compact form plus two
    // spaces per level fits in 72 characters.
    if (!value.is_structured() || value.empty() || compact.size() + 2 * depth <= kInlineChars) {
        out += compact;
        return;
    }
    const bool object = value.is_object();
    out += object ? "{\n" : "[\n";
    std::size_t n = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++n) {
        out += std::string(2 * (depth + 1), ' ');
        if (object) out += Json(it.key()).dump() + ": ";
        Indent(*it, depth + 1, out);
        // Every item but the last is followed by a comma.
        out += n + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(2 * depth, ' ') + (object ? "}" : "]");
}

}  // namespace

RunJsonView ReadRunJson(const std::optional<std::string>& text) {
    if (text) return ReadRunJson(*text);
    RunJsonView view;
    view.present = false;
    view.error = "no run.json";
    return view;
}

std::string IndentedJson(const std::string& text) {
    try {
        std::string out;
        Indent(Json::parse(text), 0, out);
        return out;
    } catch (const std::exception&) {
        return text;
    }
}

}  // namespace kelvara::report
