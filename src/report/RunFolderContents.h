#pragma once
// A result folder read for its report: the CSV files as tables of texts (the report prints what
// the files say, it does not analyse again), run.json and the plan as text. A folder is a run
// folder when it holds results.csv and points.csv; run.json is there in every folder the CLI
// writes (the chart window's session folders have none yet, and their report says so);
// module.csv and plan.json are a campaign's. Pure apart from reading the files.
#include <optional>
#include <string>
#include <vector>

namespace kelvara::report {

struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // each as wide as the header

    int Column(const std::string& name) const;   // -1 when the file has no such column
    // The field of `row` under `name`; "" when there is no such column.
    const std::string& Field(std::size_t row, const std::string& name) const;
};

struct RunFolderContents {
    std::string folder;
    CsvTable results, points;
    std::optional<CsvTable> module;        // module.csv
    std::optional<std::string> runJson;    // run.json as written
    std::optional<std::string> planJson;   // plan.json as written
};

struct RunFolderReading {
    std::optional<RunFolderContents> contents;
    std::string error;   // what is missing or unreadable, with the file's path
};

RunFolderReading ReadRunFolder(const std::string& folder);

// One CSV text read into a table: fields split at commas (these files never quote), a line cut
// short by a kill at the very end dropped. `name` goes into the error.
std::optional<CsvTable> ParseCsv(const std::string& text, const std::string& name, std::string* error);

}  // namespace kelvara::report
