#include "measure/ResultFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "measure/CsvFiles.h"

namespace kelvara::measure {

namespace {

// One file written a whole line at a time with write(2): nothing waits in a user-space buffer,
// so each line is in the kernel's hands (and survives a crash of the program) when the call
// returns. A line that cannot be written whole is cut off again, so the file stays a valid CSV.
class LineFile {
public:
    LineFile() = default;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile() { Close(); }

    bool Open(const std::filesystem::path& path, std::string& error) {
        Close();
        path_ = path.string();
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error = "cannot create " + path_ + ": " + std::strerror(errno);
            return false;
        }
        size_ = 0;
        return true;
    }

    bool WriteLine(std::string line, std::string& error) {
        if (fd_ < 0) {
            error = "the result files are not open";
            return false;
        }
        line += '\n';
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int reason = n < 0 ? errno : ENOSPC;
                if (done > 0 && ::ftruncate(fd_, size_) == 0) ::lseek(fd_, size_, SEEK_SET);
                error = "cannot write " + path_ + ": " + std::strerror(reason);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        size_ += static_cast<off_t>(line.size());
        return true;
    }

    bool Close(std::string* error = nullptr) {
        if (fd_ < 0) return true;
        const bool closed = ::close(fd_) == 0;
        if (!closed && error) *error = "cannot close " + path_ + ": " + std::strerror(errno);
        fd_ = -1;
        return closed;
    }

private:
    int fd_ = -1;
    off_t size_ = 0;
    std::string path_;
};

}  // namespace

struct ResultFiles::Files {
    LineFile results;
    LineFile points;
};

ResultFiles::ResultFiles() = default;

ResultFiles::~ResultFiles() { Close(); }

bool ResultFiles::Open(const std::string& folder) {
    Close();
    error_.clear();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error_ = "cannot create the folder " + folder + ": " + ec.message();
        return false;
    }
    auto files = std::make_unique<Files>();
    const std::filesystem::path dir(folder);
    if (!files->results.Open(dir / "results.csv", error_) || !files->results.WriteLine(ResultsCsvHeader(), error_) ||
        !files->points.Open(dir / "points.csv", error_) || !files->points.WriteLine(PointsCsvHeader(), error_))
        return false;
    files_ = std::move(files);
    return true;
}

bool ResultFiles::AddPoint(int step, const SweepRun& run, std::size_t pointIndex) {
    if (!files_) {
        error_ = "the result files are not open";
        return false;
    }
    if (pointIndex >= run.points.size()) {
        error_ = "no point " + std::to_string(pointIndex + 1) + " in a run of " + std::to_string(run.points.size());
        return false;
    }
    return files_->points.WriteLine(PointsCsvRow(step, run, pointIndex), error_);
}

bool ResultFiles::AddResults(int step, const SweepRun& run, const RunResults& results) {
    if (!files_) {
        error_ = "the result files are not open";
        return false;
    }
    return files_->results.WriteLine(ResultsCsvRow(step, run, results), error_);
}

void ResultFiles::Close() {
    if (!files_) return;
    // A failed close (a network file system reporting a late write error) is the last word on the
    // files: keep it for Error().
    files_->results.Close(&error_);
    files_->points.Close(&error_);
    files_.reset();
}

}  // namespace kelvara::measure
