#pragma once
// When is the bench steady? Over the last `window` seconds (at least 2 s) of samples, dT moved
// less than 0.1 K and the voltage less than 0.5 % (of the window's mean magnitude). The sweep's
// steady-state gate and the campaign's "reached the setpoints" wait use the same rule. Pure: the
// caller feeds the samples it already receives from the telemetry.
#include <deque>
#include <utility>

namespace kelvara::measure {

struct SteadySample {
    double seconds = 0;  // monotonic time of the sample
    double dT = 0;       // THot - TCold, K
    double volts = 0;    // U at the run's source
};

struct SteadyVerdict {
    bool steady = false;
    double dTDrift = 0;    // max - min of dT over the window, K
    double uDriftPct = 0;  // (max - min) of U over the window, % of its mean magnitude
};

inline constexpr double kSteadyDeltaTK = 0.1;
inline constexpr double kSteadyVoltsPct = 0.5;
inline constexpr double kMinSteadyWindowSeconds = 2.0;
// The voltage's drift is taken relative to at least this magnitude (V): near zero volts (a shorted
// source, the load's circuit before it is switched on) a relative drift would be the board's last
// digit divided by almost nothing, and the bench would never count as steady.
inline constexpr double kSteadyVoltsFloor = 0.1;

class SteadyRule {
public:
    explicit SteadyRule(double windowSeconds);  // raised to kMinSteadyWindowSeconds
    // Samples in time order; those before the window are dropped. A sample older than the last one
    // (a clock that jumped back) starts the window afresh.
    void Add(const SteadySample& sample);
    void Reset();
    // Not steady until the samples cover the whole window. The drifts are over the samples of the
    // window and the last one before it (the window's start lies between those two).
    SteadyVerdict Verdict() const;

private:
    // A window's extreme of one reading, kept up to date as samples come and go (a monotonic
    // queue): each sample enters and leaves once, so a telemetry line costs the same whatever the
    // window's length.
    class Extreme {
    public:
        explicit Extreme(bool largest) : largest_(largest) {}
        void Push(long long sequence, double value);
        void DropBefore(long long sequence);
        void Clear() { entries_.clear(); }
        double Value() const { return entries_.front().second; }  // only while not empty
        bool Empty() const { return entries_.empty(); }

    private:
        bool largest_;
        std::deque<std::pair<long long, double>> entries_;
    };

    void Drop();

    double window_;
    std::deque<SteadySample> samples_;
    long long firstSequence_ = 0;  // of samples_.front()
    Extreme minDT_{false}, maxDT_{true}, minU_{false}, maxU_{true};
    double sumMagnitude_ = 0;      // of the finite samples' |U|
    int finite_ = 0, nonFinite_ = 0;
};

}  // namespace kelvara::measure
