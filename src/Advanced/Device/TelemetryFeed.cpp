/*
 * Fans each published snapshot out to the subscribed listeners with a running sequence number, and
 * lets waiters block until the sequence passes a given value. mutex_ guards the list and the
 * counter. publishing_ is held for a whole Publish, and Unsubscribe takes it after the removal to
 * wait out a call in progress.
 */
#include "Advanced/Device/TelemetryFeed.h"

#include <algorithm>

namespace kelvara {

TelemetryFeed::Subscription::Subscription(Subscription&& other) noexcept
    : feed_(other.feed_), id_(other.id_) {
    // An emptied source no longer unsubscribes when destroyed, so only one handle owns the id.
    other.feed_ = nullptr;
}

TelemetryFeed::Subscription& TelemetryFeed::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Reset();
        feed_ = other.feed_;
        id_ = other.id_;
        other.feed_ = nullptr;
    }
    return *this;
}

TelemetryFeed::Subscription::~Subscription() { Reset(); }

void TelemetryFeed::Subscription::Reset() {
    if (feed_ != nullptr) feed_->Unsubscribe(id_);
    feed_ = nullptr;
}

TelemetryFeed::Subscription TelemetryFeed::Subscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    // The listener is shared so that a list copied by Publish keeps it alive even after it has
    // been removed.
    listeners_.push_back({id, std::make_shared<const Listener>(std::move(listener))});
    return Subscription(this, id);
}

void TelemetryFeed::Unsubscribe(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    // A Publish that copied the list before the removal may still be calling the listener.
    std::lock_guard wait(publishing_);
}

void TelemetryFeed::Publish(const TelemetrySnapshot& values) {
    std::lock_guard running(publishing_);
    std::vector<Entry> listeners;
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(mutex_);
        sequence = ++sequence_;
        // Listeners are called on this copy, outside mutex_, so a listener can subscribe or
        // unsubscribe without deadlocking on mutex_.
        listeners = listeners_;
    }
    newer_.notify_all();
    for (const Entry& e : listeners) {
        bool stillSubscribed = false;
        {
            std::lock_guard lock(mutex_);
            // This is checked again before each call, so a listener removed earlier in the same
            // pass is skipped.
            stillSubscribed = std::any_of(listeners_.begin(), listeners_.end(),
                                          [&](const Entry& x) { return x.id == e.id; });
        }
        if (stillSubscribed) (*e.listener)(values, sequence);
    }
}

std::uint64_t TelemetryFeed::Sequence() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

bool TelemetryFeed::WaitForNewer(std::uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return newer_.wait_for(lock, timeout, [&] { return sequence_ > seen; });
}

}  // namespace kelvara
