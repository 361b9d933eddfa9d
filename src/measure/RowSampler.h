#pragma once
// Which telemetry lines become rows of a continuous recording: every line, every N-th (the first,
// then N-1 skipped), or one per interval (the first line at or after each due time; a gap longer
// than the interval gives one row when the lines resume, not a burst).
#include <chrono>
#include <cstdint>

namespace kelvara::measure {

struct RowSelection {
    enum class Kind { EveryLine, EveryNth, PerInterval };
    Kind kind = Kind::EveryLine;
    std::uint32_t every = 1;                 // EveryNth: N >= 1
    std::chrono::milliseconds interval{0};   // PerInterval: > 0

    static RowSelection All() { return {}; }
    static RowSelection Nth(std::uint32_t n) { return {Kind::EveryNth, n, {}}; }
    static RowSelection Interval(std::chrono::milliseconds i) { return {Kind::PerInterval, 1, i}; }
};

class RowSampler {
public:
    using Clock = std::chrono::steady_clock;

    explicit RowSampler(RowSelection selection) : selection_(selection) {}

    // Called once per applied line, in order; true when this one is written.
    bool Take(Clock::time_point arrived);

private:
    RowSelection selection_;
    std::uint64_t seen_ = 0;
    bool started_ = false;
    Clock::time_point due_{};
};

}  // namespace kelvara::measure
