// The results table: every step's figures with their expanded uncertainties and flags, three
// steps to a table so that the columns stay readable.
#include <algorithm>
#include <cmath>

#include "report/ReportModel.h"
#include "report/ReportNumbers.h"
#include "report/RunJson.h"

namespace kelvara::report {
namespace {

// Three steps per table: the quantity and unit columns take 0.2 + 0.08 of the width, and each step
// column takes 0.72 / 3 = 0.24.
constexpr std::size_t kStepsPerTable = 3;

// One row of the results table: `column` and `uColumn` are results.csv header names; an empty
// `uColumn` means the figure is shown with no ± part.
struct Quantity {
    const char* label;
    const char* column;
    const char* uColumn;   // "" when the file carries no uncertainty of it
    const char* unit;
};

// In the order a reader checks them: the conditions, the electrical figures, the thermal ones.
constexpr Quantity kQuantities[] = {
    {"THot", "THot_C", "", "°C"},
    {"TCold", "TCold_C", "", "°C"},
    {"dT", "dT_K", "", "K"},
    {"dT drift (max - min)", "dT_drift_K", "", "K"},
    {"dT rate", "dT_rate_K_per_min", "", "K/min"},
    {"Tm", "Tm_C", "", "°C"},
    {"Source", "source", "", ""},
    {"Points", "points", "", ""},
    {"Unsettled points", "unsettled_points", "", ""},
    {"Uoc", "Uoc_V", "u_Uoc_V", "V"},
    {"Isc", "Isc_A", "", "A"},
    {"Rint", "Rint_ohm", "u_Rint_ohm", "ohm"},
    {"R²", "R2", "", ""},
    {"Residual SD", "residual_sd_V", "", "V"},
    {"Pmax (fit)", "Pmax_W", "u_Pmax_W", "W"},
    {"Pmax measured", "Pmax_measured_W", "", "W"},
    {"MPP bracketed", "mpp_bracketed", "", ""},
    {"S", "S_V_per_K", "u_S_V_per_K", "V/K"},
    {"S fit (check)", "S_fit_V_per_K", "", "V/K"},
    {"Couples N", "couples", "", ""},
    {"S per couple", "S_couple_V_per_K", "", "V/K"},
    {"K (cold side)", "K_W_per_K", "u_K_W_per_K", "W/K"},
    {"K (hot side)", "K_hot_W_per_K", "", "W/K"},
    {"ZT", "ZT", "u_ZT", ""},
    {"η at MPP", "eta_mpp_pct", "u_eta_mpp_pct", "%"},
    {"η max", "eta_max_pct", "", "%"},
    {"Heat balance / QHot", "balance_frac", "", ""},
};

// Columns the file writes as counts or words, printed as they stand.
bool AsWritten(const std::string& column) {
    // ResultCell checks this before any number parsing, so counts and the source word are printed
    // exactly as the file has them.
    return column == "source" || column == "points" || column == "unsettled_points" || column == "couples";
}

// "none" marks a step with no flags; "a;b" becomes "a\nb", one flag per line in the cell.
std::string FlagsCell(const std::string& flags) {
    if (flags.empty()) return "none";
    std::string cell = flags;
    std::replace(cell.begin(), cell.end(), ';', '\n');
    return cell;
}

// The cases are checked in order: an empty field gives a dash, as-written columns are returned
// verbatim, mpp_bracketed maps 1/0 to yes/no (any other text passes through), and text that does
// not parse as a number is shown as it stands. Only a parsed number goes to ExpandedText.
std::string ResultCell(const CsvTable& results, std::size_t row, const char* column, const char* uColumn) {
    const std::string& text = results.Field(row, column);
    if (text.empty()) return "—";
    if (AsWritten(column)) return text;
    if (std::string(column) == "mpp_bracketed") return text == "1" ? "yes" : text == "0" ? "no" : text;
    const auto value = ParseNumber(text);
    if (!value) return text;
    // `*uColumn` tests the first character, so entries with "" as their uncertainty column pass
    // nullopt without a lookup.
    const std::optional<double> u = *uColumn ? ParseNumber(results.Field(row, uColumn)) : std::nullopt;
    return ExpandedText(*value, u);
}

}  // namespace

// Produces the Results heading, then either a one-line note when results.csv has no rows, or the
// explanatory paragraph, the step tables and the list of reasons for empty figures.
std::vector<Block> ResultsBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    blocks.push_back(Heading{"Results"});
    const CsvTable& results = folder.results;
    if (results.rows.empty()) {
        blocks.push_back(Paragraph{{"results.csv holds no step yet."}});
        return blocks;
    }
    blocks.push_back(Paragraph{WrapText(
        "A figure with an uncertainty reads value ± U, U the expanded uncertainty (k = 2, from the standard "
        "uncertainties of results.csv), rounded to two significant digits; the value is rounded to the same place. "
        "— marks a figure that could not be computed (why: below).")});
    // The rows are cut into groups of three, e.g. seven rows give tables for rows 0–2, 3–5 and 6;
    // `last` is clamped to the row count.
    for (std::size_t first = 0; first < results.rows.size(); first += kStepsPerTable) {
        const std::size_t last = std::min(results.rows.size(), first + kStepsPerTable);
        Table table;
        table.header = {"Quantity", "Unit"};
        table.widths = {0.2, 0.08};
        for (std::size_t r = first; r < last; ++r) {
            std::string head = "Step " + results.Field(r, "step");
            const std::string hot = results.Field(r, "THot_set_C"), cold = results.Field(r, "TCold_set_C");
            // The set points are added when either one is given, e.g. "Step 4 (120 / 25 °C)"; a
            // missing side stays blank between the brackets.
            if (!hot.empty() || !cold.empty()) head += " (" + hot + " / " + cold + " °C)";
            table.header.push_back(head);
            // Each step column gets 0.24 even in a last table with fewer steps, so the column
            // widths stay the same from table to table.
            table.widths.push_back(0.72 / kStepsPerTable);
        }
        for (const Quantity& q : kQuantities) {
            // A quantity whose column the file lacks is dropped from every table, not shown as a
            // row of dashes.
            if (results.Column(q.column) < 0) continue;   // an older file without it
            std::vector<std::string> row = {q.label, q.unit};
            for (std::size_t r = first; r < last; ++r) row.push_back(ResultCell(results, r, q.column, q.uColumn));
            table.rows.push_back(std::move(row));
        }
        std::vector<std::string> flags = {"Flags", ""};
        for (std::size_t r = first; r < last; ++r) flags.push_back(FlagsCell(results.Field(r, "flags")));
        table.rows.push_back(std::move(flags));
        // The caption uses the "step" fields, not the row indices, e.g. "Figures of steps 1 to 3",
        // or "Figures of step 7" for a single step.
        table.caption = last - first > 1 ? "Figures of steps " + results.Field(first, "step") + " to " +
                                               results.Field(last - 1, "step")
                                         : "Figures of step " + results.Field(first, "step");
        blocks.push_back(std::move(table));
    }
    // When there is no run.json, ReadRunJson returns an empty `absent`, so no reasons paragraph is
    // added.
    const RunJsonView run = ReadRunJson(folder.runJson);
    if (!run.absent.empty()) {
        Paragraph why;
        why.lines.push_back("Empty figures and why:");
        for (const auto& [column, reason] : run.absent)
            for (const auto& line : WrapText(column + ": " + reason)) why.lines.push_back("  " + line);
        blocks.push_back(std::move(why));
    }
    return blocks;
}

}  // namespace kelvara::report
