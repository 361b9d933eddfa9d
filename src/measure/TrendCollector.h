#pragma once
// Keeps the trend history of a whole run from the device's telemetry feed: every applied line,
// whatever the window does. Adding a line is a few hundred nanoseconds under a lock the viewer
// holds only while it extracts a view, so the Read thread is never held up for long.
#include <chrono>
#include <mutex>

#include "Advanced/Device/TelemetryFeed.h"
#include "measure/TrendHistory.h"

namespace kelvara::measure {

class TrendCollector {
public:
    using Clock = std::chrono::steady_clock;

    explicit TrendCollector(TelemetryFeed& feed);
    ~TrendCollector() { subscription_.Reset(); }
    TrendCollector(const TrendCollector&) = delete;
    TrendCollector& operator=(const TrendCollector&) = delete;

    // Seconds since the collector started (the trends' time axis).
    double Now() const;
    Clock::time_point Started() const { return started_; }

    // Runs `read` with the history locked (keep it to an extraction).
    template <typename Read>
    auto WithHistory(Read read) const {
        std::lock_guard lock(mutex_);
        return read(history_);
    }

private:
    const Clock::time_point started_ = Clock::now();
    mutable std::mutex mutex_;
    TrendHistory history_;
    TelemetryFeed::Subscription subscription_;
};

}  // namespace kelvara::measure
