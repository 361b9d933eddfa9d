/*
 * Writes results.csv and points.csv into one folder through a pair of DurableLineFile objects held
 * together behind one pointer. Open must succeed before AddPoint or AddResults; until then, or
 * after Close, both fail with a message in Error(). Each line is written and then synced, and the
 * first failure's reason is kept in error_.
 */
#include "measure/ResultFiles.h"

#include <filesystem>
#include <system_error>

#include "files/DurableLineFile.h"
#include "measure/CsvFiles.h"

namespace kelvara::measure {

namespace {

// Every row is forced to the disk as it is written: rows come seconds apart, and a power cut
// must not take a point the operator saw.
bool WriteLine(DurableLineFile& file, const std::string& line, std::string& error) {
    // A failed write and a failed sync give the same message, naming the file's path and its own
    // error text.
    if (file.WriteLine(line) && file.Sync()) return true;
    error = "cannot write " + file.Path() + ": " + file.Error();
    return false;
}

bool OpenWithHeader(DurableLineFile& file, const std::filesystem::path& path, const std::string& header,
                    std::string& error) {
    if (!file.Open(path.string(), "\n")) {
        error = "cannot create " + path.string() + ": " + file.Error();
        return false;
    }
    return WriteLine(file, header, error);
}

}  // namespace

struct ResultFiles::Files {
    DurableLineFile results;
    DurableLineFile points;
};

ResultFiles::ResultFiles() = default;

ResultFiles::~ResultFiles() { Close(); }

bool ResultFiles::Open(const std::string& folder) {
    // Closing first means a second Open drops the files of the first; error_ is cleared so Error()
    // describes only this attempt.
    Close();
    error_.clear();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error_ = "cannot create the folder " + folder + ": " + ec.message();
        return false;
    }
    // Both files are built in a local and moved into files_ only after both headers are written,
    // so on any failure files_ stays null and the Add methods refuse.
    auto files = std::make_unique<Files>();
    const std::filesystem::path dir(folder);
    if (!OpenWithHeader(files->results, dir / "results.csv", ResultsCsvHeader(), error_) ||
        !OpenWithHeader(files->points, dir / "points.csv", PointsCsvHeader(), error_))
        return false;
    files_ = std::move(files);
    return true;
}

bool ResultFiles::AddPoint(int step, const SweepRun& run, std::size_t pointIndex) {
    if (!files_) {
        error_ = "the result files are not open";
        return false;
    }
    // The message counts from 1: pointIndex 5 in a run of 5 points reads "no point 6 in a run of
    // 5".
    if (pointIndex >= run.points.size()) {
        error_ = "no point " + std::to_string(pointIndex + 1) + " in a run of " + std::to_string(run.points.size());
        return false;
    }
    return WriteLine(files_->points, PointsCsvRow(step, run, pointIndex), error_);
}

bool ResultFiles::AddResults(int step, const SweepRun& run, const RunResults& results) {
    if (!files_) {
        error_ = "the result files are not open";
        return false;
    }
    return WriteLine(files_->results, ResultsCsvRow(step, run, results), error_);
}

void ResultFiles::Close() {
    // Returns at once when nothing is open, so the destructor after an explicit Close does nothing
    // more.
    if (!files_) return;
    files_->results.Close();
    files_->points.Close();
    files_.reset();
}

}  // namespace kelvara::measure
