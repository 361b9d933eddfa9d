#pragma once
// Polls a condition until it holds or a generous limit passes; for states that no signal
// announces. The limit is a bound on failure, not a timing the test depends on.
#include <chrono>
#include <thread>

namespace kelvara::test {

template <typename F>
bool Eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(1000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

}  // namespace kelvara::test
