/*
 * Implements the manual-reset event from its header. Set wakes two kinds of waiter: single-signal
 * waiters blocked on cv_, and WaitAny callers that registered a Waiter record on every candidate.
 * The state is written under mutex_, so WaitFor's predicate, which runs under the same mutex,
 * cannot miss it. WaitAny registers one stack Waiter, waits on it until a candidate is set or the
 * deadline passes, and unregisters it before returning.
 */
#include "platform/Signal.h"

#include <algorithm>

namespace kelvara {

Signal::~Signal() = default;

void Signal::Set() {
    // The listener is copied under the lock and called only after the lock is released, so the
    // listener may call back into this signal without deadlocking on mutex_.
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        state_.store(true, std::memory_order_release);
        for (Waiter* w : waiters_) {
            // Each Waiter's flag is raised under that waiter's own mutex. WaitAny holds that mutex
            // while it clears and tests the flag, so the notification cannot fall between those
            // two steps.
            std::lock_guard wl(w->mutex);
            w->woken = true;
            w->cv.notify_all();
        }
        listener = listener_;
    }
    cv_.notify_all();
    if (listener) listener();
}

void Signal::Reset() {
    std::lock_guard lock(mutex_);
    state_.store(false, std::memory_order_release);
}

bool Signal::WaitFor(int timeoutMs) {
    if (IsSet()) return true;
    if (timeoutMs <= 0) return false;
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return IsSet(); });
}

void Signal::SetListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Signal::AddWaiter(Waiter* waiter) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(waiter);
}

void Signal::RemoveWaiter(Waiter* waiter) {
    std::lock_guard lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

int Signal::WaitAny(std::initializer_list<Signal*> candidates, int timeoutMs) {
    return WaitAny(std::vector<Signal*>(candidates), timeoutMs);
}

int Signal::WaitAny(const std::vector<Signal*>& candidates, int timeoutMs) {
    auto firstSet = [&candidates]() -> int {
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i]->IsSet()) return static_cast<int>(i);
        return -1;
    };
    int index = firstSet();
    if (index >= 0 || timeoutMs <= 0) return index;

    Waiter waiter;
    for (Signal* s : candidates) s->AddWaiter(&waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock lock(waiter.mutex);
        while ((index = firstSet()) < 0) {
            waiter.woken = false;
            // Re-check after clearing the flag: a Set between firstSet() and here already
            // flagged the waiter, so it is seen by the predicate below.
            if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.woken; })) break;
        }
    }
    for (Signal* s : candidates) s->RemoveWaiter(&waiter);
    // After a time-out the candidates are tested once more, so a Set that came after the last wait
    // still yields its index.
    return index >= 0 ? index : firstSet();
}

}  // namespace kelvara
