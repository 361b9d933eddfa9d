#pragma once
// Manual-reset event: once set it stays set until someone resets it. The device's threads hand
// work to each other through these, so a waiter must never miss a Set that happened before it
// started waiting, and no thread may poll one in a loop without blocking.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace kelvara {

class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal();

    void Set();
    void Reset();
    bool IsSet() const { return state_.load(std::memory_order_acquire); }

    // Blocks up to timeoutMs; true when the signal is (or becomes) set. 0 tests without waiting.
    bool WaitFor(int timeoutMs);

    // Blocks up to timeoutMs until any of the signals is set. Returns the index of the first set
    // signal in the list, or -1 on time-out.
    static int WaitAny(std::initializer_list<Signal*> candidates, int timeoutMs);
    static int WaitAny(const std::vector<Signal*>& candidates, int timeoutMs);

    // Called on the setting thread after every Set (also when already set). Lets an event-driven
    // consumer (the window's tick) wake up instead of polling. Install before other threads run.
    void SetListener(std::function<void()> listener);

private:
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool woken = false;
    };
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

    std::atomic<bool> state_{false};
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Waiter*> waiters_;
    std::function<void()> listener_;
};

}  // namespace kelvara
