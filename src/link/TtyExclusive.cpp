/*
 * Takes a tty for one opener with both an flock and TIOCEXCL. CanOpenExclusive runs the same
 * open-and-lock as a probe and lets go at once. CloseExclusive clears TIOCEXCL before closing.
 */
#include "link/TtyExclusive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvara::tty {
namespace {

int OpenAndLock(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // A descriptor that is not a tty and a lock held elsewhere both fail here. errno is saved
    // around close so the caller still sees the cause.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenExclusive(const std::string& path) {
    const int fd = OpenAndLock(path);
    // TIOCEXCL is set only after the flock succeeded; if it fails, closing the descriptor drops
    // the lock as well.
    if (fd >= 0 && ::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int CloseExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);  // fails only on a hung-up tty, which the close ends anyway
    return ::close(fd);
}

// The probe never sets TIOCEXCL, so nothing outlives the close.
bool CanOpenExclusive(const std::string& path) {
    const int fd = OpenAndLock(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}  // namespace kelvara::tty
