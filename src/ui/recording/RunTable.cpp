/*
 * Builds the results table as text. A static column list pairs each title with a pointer to a
 * RunResults figure, a scale to the column's unit and a decimal count. RunTableHeader and
 * RunTableRow both walk that list, so titles and cells keep the same order, with the label first
 * and the flags last. RunTableText joins them with tabs, and every number goes through FixedText.
 */
#include "ui/recording/RunTable.h"

#include <charconv>
#include <cmath>

#include "ui/recording/RunCurves.h"

namespace kelvara::recording {

namespace {

struct Column {
    const char* title;
    // A pointer to member, read as results.*figure, so one entry serves every run.
    measure::Figure measure::RunResults::*figure;
    // An Isc of 0.0456 A times 1e3 gives 45.6 in the "Isc [mA]" column.
    double scale;   // from the analysis' unit to the column's
    int decimals;
};

// The figures after the label, in the order a lab reads them: the conditions, the electrical
// line, the power, the module's thermoelectric parameters, then the standard uncertainties
// (k = 1) and the run's flags.
// Currents and powers in mA and mW, as on the chart's axes and in its hover texts: the operator
// reads one number in one unit in both places.
const std::vector<Column>& Columns() {
    using R = measure::RunResults;
    // The list is built once, on the first call.
    static const std::vector<Column> columns = {
        {"dT [K]", &R::dT, 1, 1},
        {"THot [\u00B0C]", &R::THot, 1, 1},
        {"TCold [\u00B0C]", &R::TCold, 1, 1},
        {"Uoc [V]", &R::Uoc, 1, 3},
        {"Isc [mA]", &R::Isc, 1e3, 1},
        {"R [\u03A9]", &R::R, 1, 3},
        {"R\u00B2", &R::R2, 1, 4},
        {"Pmax fit [mW]", &R::Pmax, 1e3, 1},
        {"Pmax meas [mW]", &R::PmaxMeasured, 1e3, 1},
        {"Vmp [V]", &R::Vmp, 1, 3},
        {"Imp [mA]", &R::IAtPmax, 1e3, 1},
        {"FF", &R::fillFactor, 1, 3},
        {"S [mV/K]", &R::S, 1e3, 2},
        {"S per couple [\u00B5V/K]", &R::SCouple, 1e6, 1},
        {"K [W/K]", &R::K, 1, 3},
        {"ZT", &R::ZT, 1, 3},
        {"\u03B7 at Pmax [%]", &R::etaMpp, 1, 2},
        {"\u03B7 max [%]", &R::etaMax, 1, 2},
        {"Tm [\u00B0C]", &R::Tm, 1, 1},
        {"u(Uoc) [V]", &R::uUoc, 1, 4},
        {"u(R) [\u03A9]", &R::uR, 1, 4},
        {"u(Pmax) [mW]", &R::uPmax, 1e3, 3},
        {"u(S) [mV/K]", &R::uS, 1e3, 3},
        {"u(K) [W/K]", &R::uK, 1, 4},
        {"u(ZT)", &R::uZT, 1, 3},
    };
    return columns;
}

TableCell CellOf(const measure::Figure& figure, double scale, int decimals, char separator) {
    // A figure with no value gives an empty cell whose tooltip is the figure's reason, or "not
    // computed" when it gives none.
    if (!figure.value) return {"", figure.reason.empty() ? "not computed" : figure.reason};
    const double value = *figure.value * scale;
    // This is checked after scaling, so a value that overflows when scaled also gives an empty
    // cell.
    if (!std::isfinite(value)) return {"", "not a finite number"};
    return {FixedText(value, decimals, separator), ""};
}

}  // namespace

std::string FixedText(double value, int decimals, char decimalSeparator) {
    char text[64];
    // Fixed notation rounds to the given decimals: 1.23456 with 3 gives "1.235". It always uses
    // '.' whatever the locale.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A result longer than the buffer gives an empty string.
    if (error != std::errc()) return {};
    std::string result(text, end);
    // Text made only of '-', '0' and '.' is a negative zero, such as -0.04 at one decimal giving
    // "-0.0"; the sign is dropped so it reads "0.0".
    if (result.find_first_not_of("-0.") == std::string::npos && result.front() == '-') result.erase(0, 1);
    // The separator is swapped in afterwards, so ',' gives "1,235".
    for (char& c : result) {
        if (c == '.') c = decimalSeparator;
    }
    return result;
}

const std::vector<std::string>& RunTableHeader() {
    // The header is built once: "Run", then one title per column, then "Flags".
    static const std::vector<std::string> header = [] {
        std::vector<std::string> titles = {"Run"};
        for (const Column& column : Columns()) titles.emplace_back(column.title);
        titles.emplace_back("Flags");
        return titles;
    }();
    return header;
}

std::vector<TableCell> RunTableRow(const measure::SweepRun& run, const measure::RunResults& results,
                                   char decimalSeparator) {
    std::vector<TableCell> row;
    row.reserve(Columns().size() + 1);
    // The label comes first and never has a tooltip.
    row.push_back({RunLabel(run, results), ""});
    for (const Column& column : Columns()) {
        row.push_back(CellOf(results.*column.figure, column.scale, column.decimals, decimalSeparator));
    }
    // The run's flags take the last cell, after every figure column.
    row.push_back({measure::FlagsText(results), ""});
    return row;
}

std::string RunTableText(const std::vector<std::vector<TableCell>>& rows) {
    std::string text;
    // One lambda serves both header strings and TableCell rows through the textOf accessor. A tab
    // goes only between cells, and every line ends in "\n". Tooltips are not copied.
    auto line = [&text](const auto& cells, auto textOf) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += '\t';
            text += textOf(cells[i]);
        }
        text += '\n';
    };
    line(RunTableHeader(), [](const std::string& title) { return title; });
    for (const std::vector<TableCell>& row : rows) line(row, [](const TableCell& cell) { return cell.text; });
    return text;
}

}  // namespace kelvara::recording
