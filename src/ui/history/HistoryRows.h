#pragma once
// The History window's table as text: the runs of the module history that pass the operator's
// filter, newest first, each cell as the operator reads it (figures with their uncertainty, "—"
// where a folder holds no such figure), and the caption an overlaid run carries in the chart so
// that runs of different days never look alike. Pure functions; the window only shows them.
#include <string>
#include <vector>

#include "measure/HistoryFolder.h"

namespace kelvara::ui {

struct HistoryRowFilter {
    std::string moduleId;   // exact; "" for every module
    std::string sinceDate;  // "YYYY-MM-DD", inclusive, on the run's UTC start; "" for no bound
    std::string untilDate;  // "YYYY-MM-DD", inclusive
};

struct HistoryRow {
    std::string folder;
    bool readable = true;
    std::vector<std::string> cells;  // in HistoryHeader()'s order
    std::string tooltip;             // the folder, and why it cannot be read when it cannot
};

// "Start (UTC)", "Module", "Source", "Steps", "dT [K]", "R [Ω]", "S [V/K]", "K [W/K]", "ZT",
// "Pmax [W]", "Flags".
const std::vector<std::string>& HistoryHeader();

// The runs that pass `filter`, newest first (equal starts by folder), as table rows.
std::vector<HistoryRow> HistoryRows(const std::vector<measure::HistoryRun>& runs, const HistoryRowFilter& filter,
                                    char decimalSeparator = '.');

// Every module id among the runs, sorted, each once; runs without one are left out.
std::vector<std::string> HistoryModules(const std::vector<measure::HistoryRun>& runs);

// What an overlaid run is called in the chart: its UTC start date and its module,
// "2026-12-14 TEG-A" ("2026-12-14 no module id", "undated TEG-A").
std::string OverlayCaption(const measure::HistoryRun& run);

// A figure as "2.50 ± 0.010" (four significant digits, the uncertainty two), "2.50" without an
// uncertainty, "—" when absent or not a number.
std::string FigureText(const measure::HistoryFigure& figure, char decimalSeparator = '.');

}  // namespace kelvara::ui
