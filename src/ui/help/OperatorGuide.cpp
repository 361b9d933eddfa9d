#include "ui/help/OperatorGuide.h"

#include <array>

namespace kelvara::ui {
namespace {

// Sections for whoever installs or develops, by the start of their titles.
constexpr std::array<std::string_view, 4> kNotForTheOperator = {"Two commands", "Install", "How the code", "More"};

bool ForTheOperator(std::string_view title) {
    for (std::string_view skip : kNotForTheOperator)
        if (title.substr(0, skip.size()) == skip) return false;
    return true;
}

}  // namespace

std::string OperatorGuide(std::string_view readme) {
    std::string out;
    bool keep = false;
    bool fenced = false;  // inside a ``` block a line starting with '#' is not a title
    std::size_t at = 0;
    while (at < readme.size()) {
        std::size_t end = readme.find('\n', at);
        if (end == std::string_view::npos) end = readme.size();
        const std::string_view line = readme.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, 3) == "```") fenced = !fenced;
        if (!fenced && line.substr(0, 3) == "## ") keep = ForTheOperator(line.substr(3));
        else if (!fenced && line.substr(0, 2) == "# ") keep = false;
        if (!keep || line.substr(0, 2) == "![") continue;
        out.append(line).push_back('\n');
    }
    return out;
}

}  // namespace kelvara::ui
