#pragma once
// What the report shows, before any painting: headings, text lines, tables of text cells and
// rows of charts with their data and axes. Built from a result folder by pure functions, cut into
// pages by ReportPages; the painter only draws it. Heights are counted in text lines.
#include <string>
#include <variant>
#include <vector>

#include "report/ChartAxis.h"
#include "report/RunFolderContents.h"

namespace kelvara::report {

struct Heading {
    std::string text;
};

struct Paragraph {
    std::vector<std::string> lines;
    bool monospace = false;
};

// A table: its header row, its rows of cells (a cell's lines split at '\n') and each column's
// share of the width (they add up to 1).
struct Table {
    std::string caption;
    std::vector<std::string> header;
    std::vector<double> widths;
    std::vector<std::vector<std::string>> rows;
};

struct Series {
    std::string name;
    std::vector<double> x, y;
    std::vector<double> yError;   // half-length of each point's error bar; empty: none
    bool line = false;            // a line through the points (a fit), else markers
};

struct Chart {
    std::string title, xLabel, yLabel;
    std::vector<Series> series;
    AxisRange x, y;
};

// Charts side by side across the page.
struct ChartRow {
    std::vector<Chart> charts;
};

using Block = std::variant<Heading, Paragraph, Table, ChartRow>;

struct ReportModel {
    std::string title;
    std::vector<Block> blocks;
};

inline constexpr int kChartRowLines = 14;   // the height of a row of charts, in text lines
inline constexpr int kParagraphChars = 110;  // what a text line holds before it wraps

// Lines of a cell or a table row, and of a block as it stands.
int CellLines(const std::string& cell);
int RowLines(const std::vector<std::string>& row);
int BlockLines(const Block& block);

// `text` cut at spaces into lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> WrapText(const std::string& text, std::size_t width = kParagraphChars);

// The report of a folder: traceability, results, curves, parameters over temperature (two steps
// or more), the module file, the plan and the steady-state evidence.
ReportModel BuildReport(const RunFolderContents& folder);

// The parts, for the tests and for the pieces above.
std::vector<Block> TraceabilityBlocks(const RunFolderContents& folder);
std::vector<Block> ResultsBlocks(const RunFolderContents& folder);
std::vector<Block> CurveBlocks(const RunFolderContents& folder);
std::vector<Block> TemperatureBlocks(const RunFolderContents& folder);
std::vector<Block> ModuleBlocks(const RunFolderContents& folder);
std::vector<Block> PlanBlocks(const RunFolderContents& folder);
std::vector<Block> EvidenceBlocks(const RunFolderContents& folder);

}  // namespace kelvara::report
