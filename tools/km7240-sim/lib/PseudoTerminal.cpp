/*
 * Creates a pseudo-terminal pair, keeps only the master, sets raw 115200-baud mode and
 * non-blocking I/O, and records the slave's path for the console to open. Open first closes any
 * earlier pair, so after a failure the object is closed.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace km7240sim {
namespace {

// Builds the message from errno, which is why callers restore it after close.
bool Fail(std::string* error, const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool PseudoTerminal::Open(std::string* error) {
    Close();
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "posix_openpt");
    char name[128];
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        // close may overwrite errno, so the set-up call's error is saved and put back for Fail.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return Fail(error, "pseudo-terminal set-up");
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return Fail(error, "tcgetattr");
    }
    // Raw mode: no echo, no line editing and no CR or LF translation, so every byte passes
    // unchanged.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    // CLOCAL ignores the modem-control lines; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return Fail(error, "tcsetattr");
    }
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    master_ = fd;
    slavePath_ = name;
    return true;
}

void PseudoTerminal::Close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    slavePath_.clear();
}

}  // namespace km7240sim
