#include "cli/Interrupt.h"

#include <csignal>

namespace kelvara::cli {
namespace {

std::atomic<bool> requested{false};
std::atomic<int> signalNumber{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

void OnSignal(int number) {
    signalNumber.store(number);
    requested.store(true);
    // The next one is not ours to soften: a stuck stop is ended by a second Ctrl+C.
    std::signal(number, SIG_DFL);
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns and sees the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& InterruptRequested() { return requested; }

int InterruptSignal() { return signalNumber.load(); }

}  // namespace kelvara::cli
