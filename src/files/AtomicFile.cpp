/*
 * Writes a file whole or not at all. The content goes to a hidden ".name.part" file beside the
 * target and is fully written and fsynced. Then any existing target moves to a backup name, and
 * the temporary takes the name through a no-replace rename, followed by an fsync of the folder.
 * WriteFileAtomically retries because the name can be taken again between the move and the rename;
 * on any other rename failure it puts the backup back. CopyFileAtomically reads a regular source
 * into memory and hands it to WriteFileAtomically.
 */
#include "files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

// A target taken again between moving it aside and renaming onto it is moved aside again; a name
// that keeps reappearing means another program writes there too.
constexpr int kMaxAttempts = 4;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string Reason(int err) { return std::generic_category().message(err); }

AtomicWriteResult Failed(std::string error) {
    AtomicWriteResult result;
    result.error = std::move(error);
    return result;
}

// For example, "data/run.csv" gives "data/.run.csv.part". Staying in the same folder means the
// final rename never crosses file systems.
fs::path TemporaryName(const fs::path& path) {
    fs::path temporary = path;
    temporary.replace_filename("." + path.filename().string() + ".part");
    return temporary;
}

// Writes and syncs the whole text; an empty string or what went wrong.
std::string WriteAndSync(const fs::path& temporary, std::string_view content) {
    ::unlink(temporary.c_str());  // left by a write that was killed
    // With the stale file unlinked above, O_EXCL and O_NOFOLLOW make the open fail instead of
    // writing through a file or link that appears under the temporary name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + Quoted(temporary) + ": " + Reason(errno);
    std::size_t done = 0;
    int err = 0;
    while (done < content.size() && err == 0) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero bytes is treated as a full disk, so the loop cannot spin
        // forever.
        if (n <= 0) err = n < 0 ? errno : ENOSPC;
        else done += static_cast<std::size_t>(n);
    }
    // The data is forced to disk before the rename, so the target name never leads to content that
    // has not reached the disk.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // A close error counts only when nothing failed earlier, so the first reason is the one
    // reported.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return {};
    ::unlink(temporary.c_str());
    return "cannot write " + Quoted(temporary) + ": " + Reason(err);
}

// The rename itself reaches the disk only with the folder's own entry.
void SyncFolder(const fs::path& path) {
    // A bare name such as "out.csv" has no parent path, so the current folder is synced.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

AtomicWriteResult WriteFileAtomically(const fs::path& path, std::string_view content, const MoveCalls& calls) {
    std::error_code ec;
    // symlink_status examines a link itself rather than its destination. A missing path passes
    // both checks.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_directory(status)) return Failed(Quoted(path) + " is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status))
        return Failed(Quoted(path) + " is a device or pipe, not a file");

    const fs::path temporary = TemporaryName(path);
    if (std::string error = WriteAndSync(temporary, content); !error.empty()) return Failed(error);

    AtomicWriteResult result;
    // Each EEXIST from the rename means something took the name after it was moved aside. That
    // newcomer is moved aside too, and the rename is retried.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const BackupResult backup = MoveAsideToBackup(path, calls);
        // A device or pipe that took the name after the checks above is refused rather than
        // written through.
        if (!backup.ok || backup.writeInPlace) {
            result.error = backup.ok ? Quoted(path) + " is a device or pipe, not a file"
                                     : "the earlier file cannot be kept: " + backup.error;
            break;
        }
        // The backup is set only when something was actually moved, so a retry that found nothing
        // to move still reports the earlier backup.
        if (!backup.movedTo.empty()) result.backup = backup.movedTo;
        const int err = RenameNoReplace(temporary, path, calls, &result.error);
        if (err == 0) {
            SyncFolder(path);
            result.ok = true;
            return result;
        }
        if (err != EEXIST) {
            // The earlier file goes back under its name, so a failed write changes nothing.
            std::string ignored;
            // The backup is cleared only once it is really back under the name. A reported backup
            // therefore always names where the old content lives.
            if (!result.backup.empty() && RenameNoReplace(result.backup, path, calls, &ignored) == 0) result.backup.clear();
            break;
        }
        result.error = Quoted(path) + " keeps being created again by another program";
    }
    ::unlink(temporary.c_str());
    return result;
}

AtomicWriteResult CopyFileAtomically(const fs::path& from, const fs::path& to) {
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer, and the S_ISREG check below
    // then refuses it. O_NOFOLLOW refuses a symbolic link as the source.
    const int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Failed("cannot read " + Quoted(from) + ": " + Reason(errno));
    struct stat st{};
    std::string content;
    // If fstat fails, err is already set, so the read loop is skipped and the failure is reported
    // as a read error.
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    if (err == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failed(Quoted(from) + " is not a regular file");
    }
    char buffer[65536];
    while (err == 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        // Zero bytes means end of file; a negative count ends the loop with err set.
        if (n <= 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (err != 0) return Failed("cannot read " + Quoted(from) + ": " + Reason(err));
    return WriteFileAtomically(to, content);
}

}  // namespace kelvara
