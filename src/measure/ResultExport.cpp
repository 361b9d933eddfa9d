/*
 * Writes or copies a session's result files. ExportSession builds results.csv and points.csv from
 * the runs, then writes plan.json from PlanOfRuns. CopyResultFolder moves an existing set of files
 * to another folder. Both return an empty string on success and otherwise the first error message.
 */
#include "measure/ResultExport.h"

#include <system_error>

#include "files/AtomicFile.h"
#include "measure/CsvFiles.h"
#include "measure/PlanOfRuns.h"

namespace kelvara::measure {

namespace {

namespace fs = std::filesystem;

void AppendLine(std::string& text, const std::string& line) {
    text += line;
    // Every line ends in exactly one newline, whether or not the row text already had one; an
    // empty line becomes a blank line.
    if (line.empty() || line.back() != '\n') text += '\n';
}

std::string ResultsText(const std::vector<SessionRun>& runs) {
    std::string text;
    AppendLine(text, ResultsCsvHeader());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Runs are numbered from 1 in session order, and PointsText uses the same numbers.
        AppendLine(text, ResultsCsvRow(static_cast<int>(i) + 1, runs[i].run, runs[i].results));
    }
    return text;
}

std::string PointsText(const std::vector<SessionRun>& runs) {
    std::string text;
    AppendLine(text, PointsCsvHeader());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (std::size_t p = 0; p < runs[i].run.points.size(); ++p) {
            AppendLine(text, PointsCsvRow(static_cast<int>(i) + 1, runs[i].run, p));
        }
    }
    return text;
}

std::string WriteWhole(const fs::path& target, const std::string& text) {
    const AtomicWriteResult written = WriteFileAtomically(target, text);
    return written.ok ? std::string() : written.error;
}

}  // namespace

std::string ExportSession(const fs::path& folder, const std::vector<SessionRun>& runs) {
    // An empty session returns an error before any folder is created.
    if (runs.empty()) return "there is no characterized run to export";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return "cannot create the folder " + folder.string() + ": " + error.message();
    // The files are written one after another and the first failure stops the export, so files
    // written before it stay in place.
    if (std::string failure = WriteWhole(folder / "results.csv", ResultsText(runs)); !failure.empty()) return failure;
    if (std::string failure = WriteWhole(folder / "points.csv", PointsText(runs)); !failure.empty()) return failure;
    std::vector<SweepRun> measured;
    for (const SessionRun& r : runs) measured.push_back(r.run);
    std::string failure;
    // The plan writer reports its failure through the string it is given. An empty string means
    // all three files were written.
    WritePlanFile((folder / "plan.json").string(), PlanOfRuns(measured), &failure);
    return failure;
}

std::string CopyResultFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    // The target is created before the comparison, so equivalent compares two paths that both
    // exist.
    fs::create_directories(to, error);
    if (error) return "cannot create the folder " + to.string() + ": " + error.message();
    if (fs::equivalent(from, to, error)) return "the files are already in " + to.string();
    bool copied = false;
    // What the figures rest on goes along: a copy without run.json could no longer say it.
    for (const char* name : {"results.csv", "points.csv", "plan.json", "run.json", "module.csv"}) {
        // symlink_status counts a link as present even when its target is missing. Files that are
        // absent are skipped and do not count as an error.
        if (!fs::exists(fs::symlink_status(from / name, error))) continue;
        const AtomicWriteResult written = CopyFileAtomically(from / name, to / name);
        // A failed copy stops the loop, so files copied before it stay in the target folder.
        if (!written.ok) return written.error;
        copied = true;
    }
    return copied ? std::string() : "there are no result files in " + from.string();
}

}  // namespace kelvara::measure
