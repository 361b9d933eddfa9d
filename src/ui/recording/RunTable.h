#pragma once
// The results table of the chart window as text: one row per characterized run, its cells as the
// operator reads them (fixed decimals in each column's unit), and the tab-separated form that
// Copy puts on the clipboard for a spreadsheet.
//
// A figure that could not be computed is an empty cell whose tooltip gives the reason; no cell
// ever reads "nan" or "inf".
#include <string>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::recording {

struct TableCell {
    std::string text;
    std::string tooltip;   // why a figure is absent; empty otherwise
    bool operator==(const TableCell&) const = default;
};

// Column titles with units: "Run", "dT [K]", ..., "\u03B7 max [%]".
const std::vector<std::string>& RunTableHeader();

// The cells of one run, in the header's order; the first is the run's label.
std::vector<TableCell> RunTableRow(const measure::SweepRun& run, const measure::RunResults& results,
                                   char decimalSeparator);

// The header line and the given rows, cells separated by tabs, each line ending in "\n".
std::string RunTableText(const std::vector<std::vector<TableCell>>& rows);

// `value` with `decimals` fixed decimals, independent of the C locale; "-0.0" reads "0.0".
std::string FixedText(double value, int decimals, char decimalSeparator = '.');

}  // namespace kelvara::recording
