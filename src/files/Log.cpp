#include "files/Log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultName = "EventLog.log";

std::string Describe(const std::string& what, const std::string& path, const std::error_code& ec) {
    return what + " \"" + path + "\": " + ec.message();
}

}  // namespace

Log::Log(const std::string& fileName) : Log(fileName, kelvara::SystemMoveCalls()) {}

Log::Log(const std::string& fileName, const kelvara::MoveCalls& calls)
    : fileName_(fileName.empty() ? kDefaultName : fileName) {
    const fs::path path(fileName_);

    // The previous file is never overwritten: it moves to the first free backup name, and if it
    // cannot be moved the new file is not opened over it.
    const kelvara::BackupResult backup = kelvara::MoveAsideToBackup(path, calls);
    if (!backup.ok) {
        error_ = backup.error;
        return;
    }

    if (const fs::path dir = path.parent_path(); !dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            error_ = Describe("cannot create the folder", dir.string(), ec);
            return;
        }
    }

    // Binary mode: the CR LF line ends are written explicitly, the same on every system. "x"
    // creates the file or fails: a file that took the name after the move is left alone.
    file_ = std::fopen(fileName_.c_str(), backup.writeInPlace ? "w+b" : "w+bx");
    if (file_ == nullptr) {
        const int err = errno;
        error_ = err == EEXIST ? "cannot open \"" + fileName_ + "\": another file took its name while the old one was kept"
                               : Describe("cannot open", fileName_, std::error_code(err, std::generic_category()));
        return;
    }
    good_ = true;
}

Log::~Log() {
    if (file_ != nullptr) std::fclose(file_);
}

bool Log::IsOpen() const { return file_ != nullptr; }

bool Log::Good() const { return good_; }

void Log::WriteLine(const std::string& text) {
    // After the first failure every later line is lost too: a log with a hole in the middle would
    // look complete to whoever reads it.
    if (!good_) return;

    // A line break inside the text becomes CR LF like the line's own end.
    std::string bytes;
    bytes.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(c);
    }
    bytes += "\r\n";

    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    if (written && std::fflush(file_) == 0) return;
    good_ = false;
    const int err = errno != 0 ? errno : EIO;
    error_ = Describe("cannot write to", fileName_, std::error_code(err, std::generic_category()));
}
