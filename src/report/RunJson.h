#pragma once
// run.json read for the report: its values by path ("board.serial"), as the texts the report
// prints. Pure.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::report {

struct RunJsonView {
    bool present = true;                                      // false: the folder has no run.json
    bool parsed = false;
    std::string error;                                        // why it could not be parsed
    std::vector<std::pair<std::string, std::string>> values;  // path -> text, in file order, no plan, no absent
    std::map<std::string, std::string> absent;                // results.csv column -> why it is empty
    std::optional<std::string> plan;                          // "plan" as indented JSON
    std::optional<double> Number(const std::string& path) const;
    std::string Text(const std::string& path) const;          // "" when not there
};

// Scalars: strings as they are, null as "not given", numbers with up to seven significant digits,
// true/false as yes/no.
RunJsonView ReadRunJson(const std::string& text);
RunJsonView ReadRunJson(const std::optional<std::string>& text);   // not present when nullopt

// The plan of plan.json (or run.json's) as indented JSON lines; the text as it is when it is not
// JSON.
std::string IndentedJson(const std::string& text);

}  // namespace kelvara::report
