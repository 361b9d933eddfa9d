/*
 * Measures blocks in text lines, wraps text into lines, and assembles the whole report.
 * BuildReport calls the seven block builders in a fixed order and concatenates their blocks.
 * BlockLines is the one height measure that both Paginate and PaintReport use, so what is cut and
 * what is drawn stay in step.
 */
#include "report/ReportModel.h"

#include <algorithm>
#include <filesystem>

namespace kelvara::report {

// The number of '\n' plus one, so an empty cell still takes one line.
int CellLines(const std::string& cell) { return 1 + static_cast<int>(std::count(cell.begin(), cell.end(), '\n')); }

int RowLines(const std::vector<std::string>& row) {
    int lines = 1;
    // A row is as tall as its tallest cell, and an empty row counts as one line.
    for (const auto& cell : row) lines = std::max(lines, CellLines(cell));
    return lines;
}

int BlockLines(const Block& block) {
    // Every block but a heading ends with one blank line before the next.
    if (std::holds_alternative<Heading>(block)) return 2;
    if (const auto* p = std::get_if<Paragraph>(&block)) return static_cast<int>(p->lines.size()) + 1;
    if (const auto* t = std::get_if<Table>(&block)) {
        // Caption line if any, then header lines, then one blank line, plus each row's height
        // below.
        int lines = (t->caption.empty() ? 0 : 1) + (t->header.empty() ? 0 : RowLines(t->header)) + 1;
        for (const auto& row : t->rows) lines += RowLines(row);
        return lines;
    }
    return kChartRowLines;
}

// Spaces and newlines end words, so runs of spaces collapse. A '\n' forces a break, and "\n\n"
// yields an empty line. Width 10 on "aaa bbb cccc" gives "aaa bbb" and "cccc", since 7+1+4 > 10.
std::vector<std::string> WrapText(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line, word;
    const auto flushWord = [&] {
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            flushWord();
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            }
        } else {
            word += c;
        }
    }
    flushWord();
    // A trailing empty line is dropped, except that an empty text still returns one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

ReportModel BuildReport(const RunFolderContents& folder) {
    ReportModel model;
    const std::string name = std::filesystem::path(folder.folder).lexically_normal().filename().string();
    // When the normalised path has no file name, the whole folder string is used.
    model.title = "Test report: " + (name.empty() ? folder.folder : name);
    const auto add = [&](std::vector<Block> blocks) {
        for (auto& b : blocks) model.blocks.push_back(std::move(b));
    };
    add(TraceabilityBlocks(folder));
    add(ResultsBlocks(folder));
    add(CurveBlocks(folder));
    add(TemperatureBlocks(folder));
    add(ModuleBlocks(folder));
    add(PlanBlocks(folder));
    add(EvidenceBlocks(folder));
    return model;
}

}  // namespace kelvara::report
