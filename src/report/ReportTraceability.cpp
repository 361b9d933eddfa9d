// The traceability block: what the figures rest on, from run.json.
#include <map>

#include "report/ReportModel.h"
#include "report/RunJson.h"

namespace kelvara::report {
namespace {

// Labels a reader knows; any other key is shown by its path in the file.
const std::map<std::string, std::string>& Labels() {
    // Built once on first use and shared by every call.
    static const std::map<std::string, std::string> labels = {
        {"software", "Software"},
        {"board.serial", "Board serial"},
        {"board.shunt_GEN_ohm", "GEN shunt (ohm)"},
        {"board.shunt_LOAD_ohm", "LOAD shunt (ohm)"},
        {"board.hot_sensor_factor", "HOT sensor factor"},
        {"board.cold_sensor_factor", "COLD sensor factor"},
        {"module.id", "Module"},
        {"module.couples", "Couples N"},
        {"module.notes", "Module notes"},
        {"mounting.pressure_MPa", "Clamping pressure (MPa)"},
        {"mounting.interface", "Interface material"},
        {"uncertainty.temperature_K", "u(temperature) (K)"},
        {"uncertainty.heat_pct", "u(heat flow) (%)"},
        {"uncertainty.voltage_pct", "u(voltage) (%)"},
        {"uncertainty.current_pct", "u(current) (%)"},
        {"uncertainty.shunt_pct", "u(shunt) (%)"},
        {"uncertainty.coverage", "Instrument uncertainties are"},
        {"uncertainty.from", "Instrument uncertainties from"},
        {"start_utc", "Start (UTC)"},
        {"end_utc", "End (UTC)"},
    };
    return labels;
}

}  // namespace

// Has three outcomes: a note when the folder has no run.json, the parse error when run.json cannot
// be read, or a two-column table of label and value.
std::vector<Block> TraceabilityBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    blocks.push_back(Heading{"Traceability"});
    const RunJsonView run = ReadRunJson(folder.runJson);
    if (!run.present) {
        blocks.push_back(Paragraph{WrapText(
            "This folder has no run.json: the software, the board and its shunts, the module, its mounting, the "
            "instrument uncertainties and the times the figures rest on were not recorded with them.")});
        return blocks;
    }
    if (!run.parsed) {
        blocks.push_back(Paragraph{WrapText("run.json could not be read: " + run.error)});
        return blocks;
    }
    Table table;
    table.widths = {0.32, 0.68};
    // The Folder row comes first, holding the absolute path found by ReadRunFolder. Then come
    // run.json's values in file order; ReadRunJson has already left out "plan" and "absent".
    table.rows.push_back({"Folder", folder.folder});
    for (const auto& [path, text] : run.values) {
        const auto label = Labels().find(path);
        // Long texts (notes, where the uncertainties came from) wrap inside their cell.
        std::string cell;
        // WrapText's lines are joined with newlines, e.g. "a" and "b" give "a\nb", and the table
        // cell shows them as separate lines.
        for (const auto& line : WrapText(text, 75)) cell += (cell.empty() ? "" : "\n") + line;
        // A path with no label is shown as the dotted path itself.
        table.rows.push_back({label == Labels().end() ? path : label->second, cell});
    }
    blocks.push_back(std::move(table));
    return blocks;
}

}  // namespace kelvara::report
