#pragma once
// An append-only text file for a long recording: each line goes to the kernel in one write(2), so a
// killed process loses nothing it wrote, and SyncIfDue() pushes it to the disk at most once per
// period, so a power cut loses at most that period. A write that fails or falls short, and a file
// whose name no longer leads to it (folder removed, file moved away), make the file not Good() with
// the reason; the lines already written stay as they were, and a line the disk took only part of
// is taken back.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara {

class DurableLineFile {
public:
    using Clock = std::chrono::steady_clock;

    DurableLineFile() = default;
    ~DurableLineFile();
    DurableLineFile(const DurableLineFile&) = delete;
    DurableLineFile& operator=(const DurableLineFile&) = delete;

    // Creates the file empty; an existing file of that name (or a symbolic link, which is never
    // followed) is first kept as a backup (the text log's ".bak" rule). The folder must exist: a
    // recording never guesses where it belongs. Each line ends in `lineEnd`.
    bool Open(const std::string& path, std::string_view lineEnd = "\r\n");

    // Appends `line` and the line end.
    bool WriteLine(std::string_view line);

    // fsync when the last one is at least `period` ago; also checks that the name still leads to
    // the file. Returns Good().
    bool SyncIfDue(Clock::time_point now, std::chrono::milliseconds period = std::chrono::seconds(1));
    // fsync now (at the end of a recording).
    bool Sync();
    void Close();

    bool Good() const { return fd_ >= 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }
    std::uint64_t BytesWritten() const { return bytes_; }

private:
    bool Fail(const std::string& what, int errorNumber);
    bool StillReachable();

    std::string path_;
    int fd_ = -1;
    std::string error_;
    std::uint64_t bytes_ = 0;
    bool dirty_ = false;
    Clock::time_point lastSync_{};
    std::uint64_t device_ = 0, inode_ = 0;
    std::string buffer_;
    std::string lineEnd_;
};

}  // namespace kelvara
