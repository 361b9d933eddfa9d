#pragma once
// Each applied telemetry line, handed on as it happens: the measurement engines wait for the next
// line instead of polling the value table, and the continuous recording gets every line, however
// busy the window is. Published on the Read thread right after the value table took the line.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara {

class TelemetryFeed {
public:
    // Runs on the Read thread: keep it short (copy, queue, return).
    using Listener = std::function<void(const TelemetrySnapshot& values, std::uint64_t sequence)>;

    // Unsubscribes when destroyed; once that returns the listener is not running and never runs
    // again (also when destroyed from inside the listener itself).
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();
        void Reset();

    private:
        friend class TelemetryFeed;
        Subscription(TelemetryFeed* feed, std::uint64_t id) : feed_(feed), id_(id) {}
        TelemetryFeed* feed_ = nullptr;
        std::uint64_t id_ = 0;
    };

    TelemetryFeed() = default;
    TelemetryFeed(const TelemetryFeed&) = delete;
    TelemetryFeed& operator=(const TelemetryFeed&) = delete;

    [[nodiscard]] Subscription Subscribe(Listener listener);

    void Publish(const TelemetrySnapshot& values);

    // Lines published so far.
    std::uint64_t Sequence() const;
    // True when Sequence() exceeds `seen` within `timeout`.
    bool WaitForNewer(std::uint64_t seen, std::chrono::milliseconds timeout) const;

private:
    void Unsubscribe(std::uint64_t id);

    struct Entry {
        std::uint64_t id;
        std::shared_ptr<const Listener> listener;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable newer_;
    std::uint64_t sequence_ = 0;
    std::uint64_t nextId_ = 1;
    std::vector<Entry> listeners_;
    // Held while listeners run, so that Unsubscribe can wait for a running call to finish;
    // recursive so that a listener may unsubscribe itself.
    std::recursive_mutex publishing_;
};

}  // namespace kelvara
