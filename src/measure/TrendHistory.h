#pragma once
// The history of a whole run for the trend plots, in bounded memory: every line of the recent
// minutes at full resolution, older data as min/max buckets of 0.1 s, 1 s, 10 s, 1 min and 10 min,
// each level a ring of fixed size. A view of any span is extracted from the finest source that
// covers its start and holds at most about ten entries per column, so its cost depends on the
// number of columns, not on how long the run has been going.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara::measure {

enum class TrendChannel : std::uint8_t {
    THot, TCold, TSetPointHot, TSetPointCold, DeltaT, QHot, QCold,
    UGen, IGen, PowerGen, PowerLoad, EfficiencyGen, EfficiencyLoad,
};
inline constexpr std::size_t kTrendChannels = 13;
using TrendSample = std::array<float, kTrendChannels>;

// The trend's channels of a line. A power or an efficiency is left out (NaN, a gap in its trace)
// while a current it rests on is below kPowerCurrentThresholdA, as in the window's readouts.
TrendSample TrendValues(const TelemetrySnapshot& values);
const char* TrendChannelName(TrendChannel channel);

// A view: one column per entry, each with the lowest and highest value of every channel over the
// column's time (equal when it holds one line; NaN when the channel had no value in it). Columns
// without data are left out.
struct TrendColumns {
    std::vector<double> time;  // seconds since the run's start, the column's earliest line
    std::array<std::vector<float>, kTrendChannels> low, high;
    std::size_t Size() const { return time.size(); }
    void Clear();
};

class TrendHistory {
public:
    struct Limits {
        double recentSeconds = 600;        // full resolution kept this long
        std::size_t recentCapacity = 0;    // 0: recentSeconds at 100 lines/s, with room to spare
        std::size_t bucketsPerLevel = 20000;
    };

    TrendHistory() : TrendHistory(Limits{}) {}
    explicit TrendHistory(Limits limits);

    // Lines come in time order; a line earlier than the last one is taken as at the last time.
    void Add(double seconds, const TrendSample& values);

    // At most `columns` columns covering [from, to], each `(to - from) / columns` wide.
    void Extract(double from, double to, std::size_t columns, TrendColumns& out) const;

    bool Empty() const { return lines_ == 0; }
    double FirstTime() const { return first_; }
    double LastTime() const { return last_; }
    std::uint64_t Lines() const { return lines_; }
    // Bytes held by the history's storage (the rings are allocated once, at full size).
    std::size_t MemoryBytes() const;

    static constexpr std::size_t kLevels = 5;
    static constexpr std::array<double, kLevels> kBucketSeconds{0.1, 1, 10, 60, 600};
    // The spacing of the full-resolution lines the choice of source assumes (the board's fastest
    // telemetry period).
    static constexpr double kLineSeconds = 0.01;
    static constexpr double kEntriesPerColumn = 10;

private:
    struct Bucket {
        double start = 0;
        std::uint32_t count = 0;
        TrendSample low{}, high{};
        void Take(const Bucket& b);
        void Take(double t, const TrendSample& v);
    };
    struct Line {
        double time;
        TrendSample values;
    };
    template <typename T>
    struct Ring {
        std::vector<T> items;
        std::size_t head = 0, size = 0;
        bool wrapped = false;
        explicit Ring(std::size_t capacity) : items(capacity) {}
        void Push(const T& v);
        const T& operator[](std::size_t i) const { return items[(head + i) % items.size()]; }
    };
    struct Level {
        double width;
        Ring<Bucket> closed;
        Bucket open;
        bool hasOpen = false;
    };

    void Feed(std::size_t level, const Bucket& bucket);
    bool Covers(const Level& level, double from) const;

    Limits limits_;
    Ring<Line> recent_;
    std::vector<Level> levels_;
    std::uint64_t lines_ = 0;
    double first_ = 0, last_ = 0;
};

}  // namespace kelvara::measure
