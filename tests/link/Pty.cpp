/*
 * Opens a pseudo-terminal pair with posix_openpt, keeps the master descriptor and records the
 * slave's path for the code under test to open. Send and Receive move bytes through the master,
 * each looping until the whole text is written or the byte count or deadline is reached.
 * CloseMaster closes the master and leaves -1, so the destructor after an explicit CloseMaster
 * closes nothing twice.
 */
#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>

#include <gtest/gtest.h>

namespace kelvara::test {

Pty::Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // Any failing step ends construction with slavePath_ empty; if posix_openpt itself succeeded,
    // master_ stays open and the destructor closes it.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return;
    }
    slavePath_ = name;
}

Pty::~Pty() {
    CloseMaster();
}

void Pty::Send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(master_, text.data() + done, text.size() - done);
        // An interrupted write is retried without counting bytes; any other failure or a zero-byte
        // write fails the test, and ASSERT returns from Send.
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0) << std::strerror(errno);
        done += static_cast<std::size_t>(n);
    }
}

std::string Pty::Receive(std::size_t count, int timeoutMs) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{master_, POLLIN, 0};
        // The time left is recomputed on each pass, so several short reads share one timeout; on
        // timeout Receive returns what came so far, possibly fewer than count bytes.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[4096];
        // Reads at most what is still missing, so bytes beyond count stay in the terminal for a
        // later Receive.
        const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - text.size()));
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void Pty::CloseMaster() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

}  // namespace kelvara::test
