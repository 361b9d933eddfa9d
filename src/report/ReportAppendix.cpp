// The blocks after the curves: module.csv, the plan and the steady-state evidence of every point.
#include <sstream>

#include "report/ReportModel.h"
#include "report/ReportNumbers.h"
#include "report/RunJson.h"

namespace kelvara::report {
namespace {

// Width in characters that the model column is wrapped to. Each wrapped line becomes a '\n' in the
// cell, and each one adds a text line to the row's height.
constexpr std::size_t kModelChars = 60;
constexpr std::size_t kPlanChars = 95;

// Puts '\n' between the lines and none after the last, so an empty vector gives an empty cell.
// Tables split cells at '\n' back into lines.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// An empty field shows a dash. Text that parses as a number is reprinted with `significant`
// digits, for example "12.3456" with 3 gives "12.3". Any other text is shown as read.
std::string NumberCell(const std::string& text, int significant = 4) {
    if (text.empty()) return "—";
    const auto value = ParseNumber(text);
    return value ? FigureText(*value, significant) : text;
}

}  // namespace

// Returns no blocks at all without module.csv, so no heading stands without its table. A row whose
// value does not parse shows a dash in the value column.
std::vector<Block> ModuleBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    if (!folder.module) return blocks;
    blocks.push_back(Heading{"The module over temperature (module.csv)"});
    const CsvTable& module = *folder.module;
    Table table;
    table.header = {"Quantity", "Value ± U (k = 2)", "Unit", "Model"};
    table.widths = {0.12, 0.26, 0.1, 0.52};
    for (std::size_t r = 0; r < module.rows.size(); ++r) {
        const auto value = ParseNumber(module.Field(r, "value"));
        // The "u" column is passed as the standard uncertainty, and ExpandedText multiplies it by
        // the default k = 2. When "u" is missing or not a number, only the value is printed.
        const std::string valueCell = value ? ExpandedText(*value, ParseNumber(module.Field(r, "u"))) : "—";
        table.rows.push_back({module.Field(r, "quantity"), valueCell, module.Field(r, "unit"),
                              Joined(WrapText(module.Field(r, "model"), kModelChars))});
    }
    blocks.push_back(std::move(table));
    return blocks;
}

// The heading is always emitted. A separate plan.json takes precedence over a plan embedded in
// run.json.
std::vector<Block> PlanBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    blocks.push_back(Heading{"Plan"});
    std::optional<std::string> plan;
    if (folder.planJson) plan = IndentedJson(*folder.planJson);
    else plan = ReadRunJson(folder.runJson).plan;
    if (!plan) {
        blocks.push_back(Paragraph{{"No plan: the folder holds a single sweep, run with the settings of its command line."}});
        return blocks;
    }
    Paragraph text;
    text.monospace = true;
    // Each plan line is wrapped on its own. Every piece, continuation pieces included, gets that
    // line's leading-space count put back. A blank line still yields one empty piece, because
    // WrapText never returns an empty vector, so blank lines survive.
    std::istringstream lines(*plan);
    for (std::string line; std::getline(lines, line);)
        for (const auto& piece : WrapText(line, kPlanChars)) {
            // Keep the JSON's indentation, which WrapText would fold away.
            const std::size_t indent = line.find_first_not_of(' ');
            text.lines.push_back(std::string(indent == std::string::npos ? 0 : indent, ' ') + piece);
        }
    blocks.push_back(std::move(text));
    return blocks;
}

std::vector<Block> EvidenceBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    blocks.push_back(Heading{"Steady-state evidence"});
    const CsvTable& points = folder.points;
    int unsettled = 0;
    // Only the exact text "0" counts as not settled. Empty or other values are not counted.
    for (std::size_t r = 0; r < points.rows.size(); ++r) unsettled += points.Field(r, "settled") == "0";
    const RunJsonView run = ReadRunJson(folder.runJson);
    std::string limit;
    // The steady limit comes from plan.json first, then from the plan inside run.json. If neither
    // has it, the sentence leaves out the parenthesised figure.
    if (folder.planJson) {
        const RunJsonView plan = ReadRunJson(*folder.planJson);
        limit = plan.Text("max_rate_K_per_min");
    }
    if (limit.empty() && run.plan) limit = ReadRunJson(*run.plan).Text("max_rate_K_per_min");
    Paragraph rule{WrapText(
        "Each point waited until dT's least-squares rate over its window, plus twice the rate's standard "
        "error, stayed within the steady limit" +
        (limit.empty() ? std::string() : " (" + limit + " K/min)") +
        ", or until its maximum wait passed (then it is marked not settled).")};
    // The count is appended after the wrapped rule as a separate, unwrapped line.
    rule.lines.push_back("Points not settled: " + std::to_string(unsettled) + " of " + std::to_string(points.rows.size()) + ".");
    blocks.push_back(std::move(rule));
    Table table;
    table.header = {"Step", "Point", "Load", "Wait (s)", "Lines", "dT rate (K/min)", "U SD (V)", "I SD (A)", "Settled"};
    table.widths = {0.07, 0.07, 0.07, 0.12, 0.08, 0.17, 0.14, 0.14, 0.14};
    for (std::size_t r = 0; r < points.rows.size(); ++r) {
        const std::string& settled = points.Field(r, "settled");
        // The samples count is shown as read, or as a dash when empty. Wait, rate and spreads are
        // reformatted to 3, 3 and 2 significant digits.
        table.rows.push_back({points.Field(r, "step"), points.Field(r, "point"), points.Field(r, "load_level"),
                              NumberCell(points.Field(r, "wait_s"), 3), (points.Field(r, "samples").empty() ? "—" : points.Field(r, "samples")),
                              NumberCell(points.Field(r, "dT_rate_K_per_min"), 3), NumberCell(points.Field(r, "U_sd_V"), 2),
                              NumberCell(points.Field(r, "I_sd_A"), 2),
                              settled == "1" ? "yes" : settled == "0" ? "NO" : NumberCell(settled)});
    }
    blocks.push_back(std::move(table));
    return blocks;
}

}  // namespace kelvara::report
