/*
 * Writes a session's runs into a folder: results.csv has one row per run, and points.csv has one
 * row per point of every run. Runs are numbered from 1 in the given order, so point rows can be
 * matched to result rows. WriteWhole writes each file under a ".part" name before renaming it into
 * place. ExportSession stops at the first failure and returns its message; an empty string means
 * both files were written.
 */
#include "ui/recording/SessionExport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "measure/CsvFiles.h"

namespace kelvara::recording {

namespace {

namespace fs = std::filesystem;

void AppendLine(std::string& text, const std::string& line) {
    text += line;
    // A line gets a '\n' only when it lacks one, so every line ends in exactly one; an empty line
    // gets one as well.
    if (line.empty() || line.back() != '\n') text += '\n';
}

std::string ResultsText(const std::vector<SessionRun>& runs) {
    std::string text;
    AppendLine(text, measure::ResultsCsvHeader());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The i-th run is numbered i + 1: the third run is 3.
        AppendLine(text, measure::ResultsCsvRow(static_cast<int>(i) + 1, runs[i].run, runs[i].results));
    }
    return text;
}

std::string PointsText(const std::vector<SessionRun>& runs) {
    std::string text;
    AppendLine(text, measure::PointsCsvHeader());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (std::size_t p = 0; p < runs[i].run.points.size(); ++p) {
            AppendLine(text, measure::PointsCsvRow(static_cast<int>(i) + 1, runs[i].run, p));
        }
    }
    return text;
}

// Writes `text` beside `target` first; the finished file then takes the target's name, an
// existing file of that name moving aside to *.bak.
std::string WriteWhole(const fs::path& target, const std::string& text) {
    fs::path partial = target;
    partial += ".part";
    {
        // Binary mode writes the "\n" ends as they are, without translation to CR LF.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot create " + partial.string() + ": " + std::strerror(errno);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushing before the check makes a failed buffered write show in the stream state.
        out.flush();
        if (!out) {
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            // The half-written file is removed, and a removal error is ignored so that the write
            // error is the one reported.
            fs::remove(partial, ignored);
            return "cannot write " + partial.string() + ": " + reason;
        }
    }
    std::error_code error;
    if (fs::exists(target, error)) {
        fs::path backup = target;
        backup += ".bak";
        // The earlier file is moved to ".bak" so it is kept rather than overwritten.
        fs::rename(target, backup, error);
        if (error) {
            fs::remove(partial, error);
            return "cannot keep the earlier " + target.string() + " as " + backup.string() + ": " + error.message();
        }
    }
    // Only the complete text ever takes the target's name.
    fs::rename(partial, target, error);
    if (error) return "cannot name " + target.string() + ": " + error.message();
    return {};
}

}  // namespace

std::string ExportSession(const fs::path& folder, const std::vector<SessionRun>& runs) {
    // An empty session is refused before any folder is created.
    if (runs.empty()) return "there is no characterized run to export";
    std::error_code error;
    // create_directories also makes missing parent folders and succeeds when the folder already
    // exists.
    fs::create_directories(folder, error);
    if (error) return "cannot create the folder " + folder.string() + ": " + error.message();
    // results.csv is written first; if it fails, points.csv is not attempted.
    if (std::string failure = WriteWhole(folder / "results.csv", ResultsText(runs)); !failure.empty()) return failure;
    return WriteWhole(folder / "points.csv", PointsText(runs));
}

}  // namespace kelvara::recording
