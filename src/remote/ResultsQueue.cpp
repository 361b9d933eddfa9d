/*
 * Keeps results rows as numbered files in one folder. Add writes a temporary file, syncs it and
 * renames it to its final name. Pending reads back every final file sorted by number, and Remove
 * deletes one once it is delivered. Numbering continues from the highest file found at
 * construction.
 */
#include "remote/ResultsQueue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvara::remote {
namespace {

constexpr std::string_view kSuffix = ".json";

std::string FileName(std::uint64_t id) {
    char name[32];
    // Sixteen zero-padded digits, so id 42 is 0000000000000042.json and the names sort like the
    // ids.
    std::snprintf(name, sizeof name, "%016llu", static_cast<unsigned long long>(id));
    return std::string(name) + std::string(kSuffix);
}

// The id of a queue file's name; 0 for anything else (temporary files included).
std::uint64_t IdOf(const std::string& name) {
    // Temporary names end in .json.tmp and are 25 characters long, so they give 0 and are never
    // listed.
    if (name.size() != 16 + kSuffix.size() || !name.ends_with(kSuffix)) return 0;
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + 16, id);
    return ec == std::errc() && end == name.data() + 16 ? id : 0;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure so that the loop cannot spin; EINTR just
        // retries.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ResultsQueue::ResultsQueue(std::filesystem::path folder) : folder_(std::move(folder)) {
    // Continues after the highest pending id so that a restart never reuses the name of an unsent
    // row; an empty folder starts at 1, which keeps 0 free to mean "not a queue file".
    for (const Entry& e : Pending()) next_ = std::max(next_, e.id + 1);
}

bool ResultsQueue::Add(const std::string& payload) {
    // The id is used up even when the write fails.
    const std::uint64_t id = next_++;
    const auto final = folder_ / FileName(id);
    const auto temporary = folder_ / (FileName(id) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "cannot create " + temporary.string() + ": " + std::generic_category().message(errno);
        return false;
    }
    // Synced before the rename, so that the name never leads to a file the disk holds only part of.
    const bool written = WriteAll(fd, payload) && ::fsync(fd) == 0;
    // Saved because close may overwrite errno before the message is built.
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), final.c_str()) != 0) {
        error_ = "cannot write " + final.string() + ": " + std::generic_category().message(written ? errno : savedErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is not reported.
    if (const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    error_.clear();
    return true;
}

std::vector<ResultsQueue::Entry> ResultsQueue::Pending() const {
    std::vector<Entry> out;
    std::error_code ec;
    // If the folder cannot be read, the error code ends the loop at once and the list is empty,
    // with no exception.
    for (const auto& item : std::filesystem::directory_iterator(folder_, ec)) {
        const std::uint64_t id = IdOf(item.path().filename().string());
        if (id == 0) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (in.is_open()) out.push_back({id, text.str()});
    }
    // Directory order is unspecified, so the sort restores arrival order.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    return out;
}

void ResultsQueue::Remove(std::uint64_t id) {
    std::error_code ec;
    // Errors are ignored; removing an id that is already gone does nothing.
    std::filesystem::remove(folder_ / FileName(id), ec);
}

}  // namespace kelvara::remote
