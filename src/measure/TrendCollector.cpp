/*
 * Stamps each snapshot with steady-clock seconds since construction and adds its trend values to
 * the history.
 */
#include "measure/TrendCollector.h"

namespace kelvara::measure {

TrendCollector::TrendCollector(TelemetryFeed& feed) {
    subscription_ = feed.Subscribe([this](const TelemetrySnapshot& values, std::uint64_t) {
        const double t = Now();
        const TrendSample sample = TrendValues(values);
        // Time and values are computed first, so the lock covers only the insertion.
        std::lock_guard lock(mutex_);
        history_.Add(t, sample);
    });
}

double TrendCollector::Now() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

}  // namespace kelvara::measure
