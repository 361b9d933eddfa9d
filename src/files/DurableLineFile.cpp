/*
 * Keeps an append-only line file that survives a killed process and limits what a power cut can
 * lose. Open moves an old file aside, creates a fresh one, and records its device and inode.
 * WriteLine appends each line together with its line end. Sync and SyncIfDue fsync only after
 * writes, then check that the path still leads to that same inode. Fail stores the first failure,
 * which makes Good() false for every later call.
 */
#include "files/DurableLineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/LogBackup.h"

namespace kelvara {

DurableLineFile::~DurableLineFile() { Close(); }

bool DurableLineFile::Open(const std::string& path, std::string_view lineEnd) {
    Close();
    path_ = path;
    lineEnd_ = lineEnd;
    error_.clear();
    bytes_ = 0;
    dirty_ = false;

    const BackupResult backup = MoveAsideToBackup(path);
    if (!backup.ok) {
        error_ = "the existing file cannot be kept as a backup: " + backup.error;
        return false;
    }
    // The name was just made free: a file or link that took it since is another program's, not ours
    // to empty or to follow.
    const int create = backup.writeInPlace ? O_TRUNC : O_CREAT | O_EXCL;
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | create, 0644);
    if (fd_ < 0 && errno == EEXIST) return Fail("cannot be created: another file took its name while the old one was kept", 0);
    if (fd_ < 0) return Fail("cannot be created", errno);
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return Fail("cannot be examined", errno);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    // The clock starts at opening, so the first SyncIfDue waits a full period.
    lastSync_ = Clock::now();
    return true;
}

bool DurableLineFile::WriteLine(std::string_view line) {
    if (!Good()) return false;
    // The line and its end are put in one buffer so they reach the kernel in a single write when
    // possible.
    buffer_.assign(line);
    buffer_ += lineEnd_;
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    const std::uint64_t lineStart = bytes_;
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A line cut short by a full disk is taken back, so the file ends with a whole row.
            if (bytes_ != lineStart && ::ftruncate(fd_, static_cast<off_t>(lineStart)) == 0) bytes_ = lineStart;
            return Fail("cannot be written", error);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        bytes_ += static_cast<std::uint64_t>(n);
    }
    dirty_ = true;
    return true;
}

bool DurableLineFile::SyncIfDue(Clock::time_point now, std::chrono::milliseconds period) {
    if (!Good()) return false;
    if (now - lastSync_ < period) return true;
    return Sync();
}

bool DurableLineFile::Sync() {
    if (!Good()) return false;
    // The timer resets even when nothing was dirty, so SyncIfDue waits another full period before
    // checking the path again.
    lastSync_ = Clock::now();
    if (dirty_ && ::fsync(fd_) != 0) return Fail("cannot be saved to the disk", errno);
    dirty_ = false;
    return StillReachable();
}

bool DurableLineFile::StillReachable() {
    struct stat st{};
    // A new file under the same name, a moved file or a removed folder all fail this
    // device-and-inode match.
    if (::stat(path_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
        error_ = "the file or its folder was removed or moved away";
        return false;
    }
    return true;
}

void DurableLineFile::Close() {
    if (fd_ < 0) return;
    // After a failure, the file is closed without a final fsync.
    if (dirty_ && error_.empty()) ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
    dirty_ = false;
}

bool DurableLineFile::Fail(const std::string& what, int errorNumber) {
    // Only the first reason is kept; later failures still return false.
    if (error_.empty()) {
        error_ = what;
        if (errorNumber == ENOSPC) error_ += ": the disk is full";
        else if (errorNumber != 0) error_ += std::string(": ") + std::strerror(errorNumber);
    }
    return false;
}

}  // namespace kelvara
