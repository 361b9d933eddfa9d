/*
 * Claims a board for this process by taking a non-blocking exclusive flock on a per-board file in
 * a private claims folder, and keeps the descriptor open for as long as the claim lasts. Take
 * first drops any earlier claim, makes sure the folder is private, then opens or creates the file.
 * On a conflict it names the holder from the file's note or from /proc/locks. On success it writes
 * this process's description into the file; Release and the destructor close the descriptor, which
 * ends the lock.
 */
#include "platform/BoardClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/LockHolder.h"
#include "platform/PrivateFolder.h"
#include "platform/VirtualPorts.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;

// A serial number or a description as a plain file name.
std::string FileNameFor(const std::string& key) {
    // Every character other than a letter, digit, '-' or '.' becomes '_', so a key cannot add a
    // path separator; an empty name or one starting with '.' gets a "board" prefix, e.g. "" gives
    // "board.claim" and ".x" gives "board.x.claim".
    std::string name;
    for (char c : key) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    return (name.empty() || name[0] == '.' ? "board" + name : name) + ".claim";
}

// pread at offset 0 leaves the file position alone; at most 511 bytes are read, trailing newlines
// and NULs are cut, and other control bytes become '?'; empty on a read error or an empty file.
std::string ReadHolder(int fd) {
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return {};
    std::string text(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

}  // namespace

std::string BoardClaimsDirectory() {
    return (fs::path(VirtualPortsDirectory()).parent_path() / "claims").string();
}

BoardClaim::~BoardClaim() { Release(); }

void BoardClaim::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // ends the flock; the file stays for the next claimer
    fd_ = -1;
}

bool BoardClaim::Take(const std::string& key, std::string* holder, std::string* error, const std::string& directory) {
    Release();
    holder->clear();
    ::mkdir(fs::path(directory).parent_path().c_str(), 0700);  // the ports' parent, as private
    if (std::string why = EnsurePrivateFolder(directory); !why.empty()) {
        *error = "the claims folder " + directory + " " + why;
        return false;
    }
    const std::string path = (fs::path(directory) / FileNameFor(key)).string();
    // O_NOFOLLOW refuses a symbolic link at the file's name; mode 0600 applies only when the file
    // is created.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a held lock fail at once; the holder's own note is preferred, then the pid
    // from /proc/locks, then "another program".
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::string named = ReadHolder(fd);
        const auto pid = FlockHolder(path);
        *holder = !named.empty() ? named : pid ? ProcessDescription(*pid) : "another program";
        ::close(fd);
        return false;
    }
    // Truncating first drops a longer note left by an earlier holder.
    const std::string me = ProcessDescription(::getpid()) + "\n";
    // Should the note fail, the claim holds all the same; only the name of its holder is missing.
    const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, me.data(), me.size(), 0) == static_cast<ssize_t>(me.size());
    (void)noted;
    // fd_ is set only here, so Held() is false after every failed Take.
    fd_ = fd;
    return true;
}

}  // namespace kelvara
