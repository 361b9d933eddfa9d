/*
 * Turns SIGINT, SIGTERM and SIGHUP into flags that a long run polls. The first signal asks for a
 * stop, the second asks to hurry the restore, and the third prints what may be left on and exits
 * at once. All shared state is kept in lock-free atomics so the handler may touch it. SIGPIPE is
 * ignored, so a vanished stdout reader shows up as EPIPE or a polled hangup; WriteOut and
 * OutputClosed turn that into a stop too, and StopCause tells the two causes apart.
 */
#include "cli/Interrupt.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace kelvara::cli {
namespace {

std::atomic<bool> requested{false};
std::atomic<bool> hurry{false};
std::atomic<bool> outputGone{false};
std::atomic<int> signalNumber{0};
std::atomic<int> signalsSeen{0};
// Stays -1 until a load position is noted; only a positive position is printed on abandon.
std::atomic<int> loadPosition{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

// Only async-signal-safe calls from here on: write(2) and _exit(2).
void WriteRaw(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    while (n > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, n);
        // Gives up on an error or a zero-byte write rather than loop.
        if (written <= 0) return;
        text += written;
        n -= static_cast<std::size_t>(written);
    }
}

void Abandon() {
    WriteRaw("\nkelvara-cli: interrupted a third time: putting the bench back is abandoned. ");
    const int position = loadPosition.load();
    if (position > 0) {
        char digits[8];
        // Digits fill from the end of the buffer: for 42, '2' goes in first and then '4', and
        // printing starts at digits + 5. At most seven digits fit.
        int at = static_cast<int>(sizeof digits) - 1;
        digits[at] = '\0';
        for (int v = position; v > 0 && at > 0; v /= 10) digits[--at] = static_cast<char>('0' + v % 10);
        WriteRaw("The load may still be on, at position ");
        WriteRaw(digits + at);
        WriteRaw(" (the last one sent), and the setpoints and regulators as the run left them.\n");
    } else {
        WriteRaw("The load, setpoints and regulators may still be as the run left them.\n");
    }
    ::_exit(1);
}

void OnSignal(int number) {
    // fetch_add returns the old count, so the first signal sees 1.
    const int seen = signalsSeen.fetch_add(1) + 1;
    if (seen == 1) {
        signalNumber.store(number);
        requested.store(true);
    } else if (seen == 2) {
        hurry.store(true);
        WriteRaw("\nkelvara-cli: putting the bench back without waiting; interrupt once more to abandon it\n");
    } else {
        Abandon();
    }
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns and sees the flag
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the
    // process.
    sigaction(SIGPIPE, &ignore, nullptr);
}

const std::atomic<bool>& InterruptRequested() { return requested; }

const std::atomic<bool>& HurryRequested() { return hurry; }

int InterruptSignal() { return signalNumber.load(); }

// A signal takes precedence over a closed output. With neither, the cause is empty.
const char* StopCause() {
    if (signalNumber.load() != 0) return "by a signal";
    if (outputGone.load()) return "because standard output was closed";
    return "";
}

namespace {
void OutputGone() {
    // exchange makes only the first detection count. It raises the stop flag but leaves the signal
    // number at 0, so StopCause names the output as the cause.
    if (!outputGone.exchange(true) && !requested.load()) requested.store(true);
}
}  // namespace

bool OutputClosed() {
    if (outputGone.load()) return true;
    // A pipe whose reader has gone polls as an error on the writing end; a file or a terminal
    // never does.
    pollfd p{STDOUT_FILENO, 0, 0};
    // A zero timeout makes this a check that never blocks.
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0) OutputGone();
    return outputGone.load();
}

bool WriteOut(const char* text) {
    if (OutputClosed()) return false;
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return true;
    // Only a broken pipe marks the output gone. clearerr drops the stream's sticky error, so a
    // later write is tried afresh.
    if (errno == EPIPE) OutputGone();
    std::clearerr(stdout);
    return false;
}

void NoteLoadPosition(int position) { loadPosition.store(position); }

}  // namespace kelvara::cli
