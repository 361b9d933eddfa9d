/*
 * Counts admitted operations under a mutex; Close sets the shut flag, wakes blocked operations and
 * waits for the count to reach zero.
 */
#include "link/OperationGate.h"

namespace kelvara {

OperationGate::Pass OperationGate::Enter() {
    std::lock_guard lock(mutex_);
    if (shut_)
        return Pass(nullptr);
    ++inFlight_;
    return Pass(this);
}

void OperationGate::Leave() {
    std::lock_guard lock(mutex_);
    if (--inFlight_ == 0 && shut_)
        drained_.notify_all();
}

bool OperationGate::ShutAndDrain(const std::function<void()>& wake) {
    std::unique_lock lock(mutex_);
    if (shut_)
        return false;
    shut_ = true;
    // Unlocked while wake runs, so that the operations it wakes can leave.
    lock.unlock();
    if (wake)
        wake();
    lock.lock();
    drained_.wait(lock, [this] { return inFlight_ == 0; });
    return true;
}

}  // namespace kelvara
