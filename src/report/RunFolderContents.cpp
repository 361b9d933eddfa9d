/*
 * Reads a run folder into what the report needs. It checks that the path is a directory and that
 * results.csv and points.csv exist, parses both into CsvTables, and checks that they have their
 * key columns. It then reads run.json, module.csv and plan.json when present. The first failure
 * stores its message in `reading.error` and returns with `contents` unset; contents is filled only
 * when every step succeeds.
 */
#include "report/RunFolderContents.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "measure/CsvFiles.h"

namespace kelvara::report {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Fields(const std::string& line) { return measure::CsvFields(line); }

std::optional<std::string> ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int CsvTable::Column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return static_cast<int>(i);
    return -1;
}

// The static empty string is returned when the column or the row is missing, so the returned
// reference always stays valid.
const std::string& CsvTable::Field(std::size_t row, const std::string& name) const {
    static const std::string empty;
    const int column = Column(name);
    if (column < 0 || row >= rows.size()) return empty;
    return rows[row][static_cast<std::size_t>(column)];
}

// The header must split into at least two fields. Data lines are numbered from 2 for error
// messages, and blank or lone "\r" lines are skipped. A line with the wrong field count is an
// error, unless it is the last line and the text does not end in a newline: "a,b\n1,2\n3" gives
// one row.
std::optional<CsvTable> ParseCsv(const std::string& text, const std::string& name, std::string* error) {
    CsvTable table;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || Fields(line).size() < 2) {
        *error = name + ": no header line";
        return std::nullopt;
    }
    table.header = Fields(line);
    for (int number = 2; std::getline(in, line); ++number) {
        if (line.empty() || line == "\r") continue;
        auto fields = Fields(line);
        if (fields.size() != table.header.size()) {
            // `text` cannot be empty here, because the header line was read from it.
            if (in.peek() == EOF && text.back() != '\n') break;  // the last line, cut short
            *error = name + ": line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                     " fields, not " + std::to_string(table.header.size());
            return std::nullopt;
        }
        table.rows.push_back(std::move(fields));
    }
    return table;
}

RunFolderReading ReadRunFolder(const std::string& folder) {
    RunFolderReading reading;
    const fs::path dir(folder);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        reading.error = folder + " is not a folder";
        return reading;
    }
    std::string missing;
    for (const char* name : {"results.csv", "points.csv"})
        if (!fs::is_regular_file(dir / name, ec)) missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty()) {
        reading.error = folder + " is not a run folder: " + missing + " missing";
        return reading;
    }
    RunFolderContents contents;
    // If the absolute path cannot be found, the folder text is kept as given.
    contents.folder = fs::absolute(dir, ec).lexically_normal().string();
    if (contents.folder.empty()) contents.folder = folder;
    const auto readCsv = [&](const char* name, CsvTable& table) {
        const auto text = ReadWhole(dir / name);
        if (!text) {
            reading.error = (dir / name).string() + ": cannot be read";
            return false;
        }
        auto parsed = ParseCsv(*text, (dir / name).string(), &reading.error);
        if (!parsed) return false;
        table = std::move(*parsed);
        return true;
    };
    // results.csv is read before points.csv, and the error kept is that of the first file that
    // fails.
    if (!readCsv("results.csv", contents.results) || !readCsv("points.csv", contents.points)) return reading;
    for (const auto& [table, name, columns] :
         {std::tuple{&contents.results, "results.csv", "step"}, std::tuple{&contents.points, "points.csv", "step,point"}}) {
        for (const auto& column : Fields(columns))
            if (table->Column(column) < 0) {
                reading.error = (dir / name).string() + ": no '" + column + "' column: not a result file";
                return reading;
            }
    }
    // Here exists() is used, not is_regular_file(), so a run.json that is there but unreadable, a
    // directory for instance, fails the whole folder.
    if (fs::exists(dir / "run.json", ec)) {
        contents.runJson = ReadWhole(dir / "run.json");
        if (!contents.runJson) {
            reading.error = (dir / "run.json").string() + ": cannot be read";
            return reading;
        }
    }
    if (fs::is_regular_file(dir / "module.csv", ec)) {
        CsvTable module;
        if (!readCsv("module.csv", module)) return reading;
        contents.module = std::move(module);
    }
    // An unreadable plan.json only leaves planJson empty; it does not fail the folder.
    if (fs::is_regular_file(dir / "plan.json", ec)) contents.planJson = ReadWhole(dir / "plan.json");
    reading.contents = std::move(contents);
    return reading;
}

}  // namespace kelvara::report
