/*
 * Keeps a run as one ring of raw lines plus five rings of min/max buckets, and renders any time
 * span into columns. Add stamps each line, pushes it to the raw ring and feeds it into the finest
 * level. A level's open bucket closes when a line falls in a later aligned slot; it is then kept
 * in that level's ring and passed up as one bucket to the next level. Extract picks the raw ring
 * or one level, binary-searches its entries in time order, and lets ColumnBuilder merge them
 * together with the open buckets that no ring holds yet.
 */
#include "measure/TrendHistory.h"

#include "measure/FigureThreshold.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara::measure {
namespace {


// Lowest and highest that skip NaN (a value left out), so one gap does not blank a whole column.
float Lower(float a, float b) { return std::isnan(a) ? b : (std::isnan(b) ? a : std::min(a, b)); }
float Higher(float a, float b) { return std::isnan(a) ? b : (std::isnan(b) ? a : std::max(a, b)); }

// Merges the entries of a view into its columns, one column open at a time (entries come in time
// order, so the column index never goes back).
class ColumnBuilder {
public:
    ColumnBuilder(double from, double width, std::size_t columns, TrendColumns& out)
        : from_(from), width_(width), columns_(columns), out_(out) {}

    void Add(double t, const TrendSample& low, const TrendSample& high) {
        // Entries before `from` land in the first column and those at or after `to` in the last;
        // e.g. from 10, width 0.5 and t 11.2 give floor(2.4), column 2.
        double index = std::floor((t - from_) / width_);
        index = std::clamp(index, 0.0, static_cast<double>(columns_ - 1));
        const auto column = static_cast<std::size_t>(index);
        // A later column closes the current one; within the same column only the extremes widen,
        // and the time stays that of the earliest entry.
        if (!open_ || column != column_) {
            Flush();
            open_ = true;
            column_ = column;
            time_ = t;
            low_ = low;
            high_ = high;
            return;
        }
        for (std::size_t c = 0; c < kTrendChannels; ++c) {
            low_[c] = Lower(low_[c], low[c]);
            high_[c] = Higher(high_[c], high[c]);
        }
    }

    // Does nothing when no column is open, so Extract can call it after finding no entries.
    void Flush() {
        if (!open_) return;
        out_.time.push_back(time_);
        for (std::size_t c = 0; c < kTrendChannels; ++c) {
            out_.low[c].push_back(low_[c]);
            out_.high[c].push_back(high_[c]);
        }
        open_ = false;
    }

private:
    double from_, width_;
    std::size_t columns_;
    TrendColumns& out_;
    bool open_ = false;
    std::size_t column_ = 0;
    double time_ = 0;
    TrendSample low_{}, high_{};
};

// First index in [0, size) whose time is not before t.
template <typename TimeAt>
std::size_t LowerBound(std::size_t size, double t, TimeAt timeAt) {
    // Searches positions in the ring's oldest-first order, not raw item slots; it relies on times
    // never decreasing, which Add ensures.
    std::size_t lo = 0, hi = size;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

TrendSample TrendValues(const TelemetrySnapshot& v) {
    const float none = std::numeric_limits<float>::quiet_NaN();
    // The readouts' rule: GEN's power and efficiency rest on IGen, LOAD's power on ILoad, and LOAD's
    // efficiency, which divides by GEN's power, on both. A NaN current carries no figure either.
    const bool gen = std::abs(v.IGen) >= kPowerCurrentThresholdA;
    const bool load = std::abs(v.ILoad) >= kPowerCurrentThresholdA;
    return {v.THot, v.TCold, v.TSetPointHot, v.TSetPointCold, v.THot - v.TCold, v.QHot, v.QCold,
            v.UGen, v.IGen,
            gen ? v.PowerGen : none,
            load ? v.PowerLoad : none,
            gen ? v.EfficiencyGen : none,
            gen && load ? v.EfficiencyLoad : none};
}

// Indexed by the enum's value, so this list must keep TrendChannel's order.
const char* TrendChannelName(TrendChannel channel) {
    static constexpr const char* kNames[kTrendChannels] = {
        "THot", "TCold", "TSetPointHot", "TSetPointCold", "dT", "QHot", "QCold",
        "UGen", "IGen", "PowerGen", "PowerLoad", "EfficiencyGen", "EfficiencyLoad"};
    return kNames[static_cast<std::size_t>(channel)];
}

void TrendColumns::Clear() {
    time.clear();
    for (auto& l : low) l.clear();
    for (auto& h : high) h.clear();
}

template <typename T>
void TrendHistory::Ring<T>::Push(const T& v) {
    // Until full it writes after the newest; once full it overwrites the oldest and advances head,
    // so index 0 always stays the oldest item held.
    const std::size_t capacity = items.size();
    if (size < capacity) {
        items[(head + size) % capacity] = v;
        ++size;
    } else {
        items[head] = v;
        head = (head + 1) % capacity;
        wrapped = true;
    }
}

void TrendHistory::Bucket::Take(double t, const TrendSample& v) {
    if (count == 0) {
        low = v;
        high = v;
    } else {
        for (std::size_t c = 0; c < kTrendChannels; ++c) {
            low[c] = Lower(low[c], v[c]);
            high[c] = Higher(high[c], v[c]);
        }
    }
    (void)t;
    ++count;
}

void TrendHistory::Bucket::Take(const Bucket& b) {
    if (count == 0) {
        low = b.low;
        high = b.high;
    } else {
        for (std::size_t c = 0; c < kTrendChannels; ++c) {
            low[c] = Lower(low[c], b.low[c]);
            high[c] = Higher(high[c], b.high[c]);
        }
    }
    count += b.count;
}

// With the defaults the raw ring holds 600 × 100 × 1.25 + 1 = 75001 lines, allocated at once.
TrendHistory::TrendHistory(Limits limits)
    : limits_(limits),
      recent_(limits.recentCapacity ? limits.recentCapacity
                                    : static_cast<std::size_t>(limits.recentSeconds * 100 * 1.25) + 1) {
    levels_.reserve(kLevels);
    for (double width : kBucketSeconds)
        levels_.push_back(Level{width, Ring<Bucket>(limits.bucketsPerLevel), {}, false});
}

void TrendHistory::Add(double seconds, const TrendSample& values) {
    // The first line sets both ends; a later line stamped before last_ is moved up to it, which
    // keeps every ring in time order for the searches.
    if (lines_ == 0) first_ = last_ = seconds;
    const double t = std::max(seconds, last_);
    last_ = t;
    ++lines_;
    recent_.Push({t, values});

    Bucket line;
    line.start = t;
    line.Take(t, values);
    Feed(0, line);
}

void TrendHistory::Feed(std::size_t index, const Bucket& bucket) {
    Level& level = levels_[index];
    // Buckets are aligned to multiples of the level's width: a start of 12.34 s falls in slot 12
    // at 1 s and in slot 10 at 10 s.
    const double start = std::floor(bucket.start / level.width) * level.width;
    if (level.hasOpen && level.open.start == start) {
        level.open.Take(bucket);
        return;
    }
    // The closed bucket is handed up whole, so a coarser level never holds data that a finer open
    // bucket still has; the recursion stops at the last level.
    if (level.hasOpen) {
        level.closed.Push(level.open);
        if (index + 1 < levels_.size()) Feed(index + 1, level.open);
    }
    level.open = Bucket{};
    level.open.start = start;
    level.open.Take(bucket);
    level.hasOpen = true;
}

// A ring that has never dropped anything holds the run from its start; otherwise its oldest bucket
// must begin by `from`.
bool TrendHistory::Covers(const Level& level, double from) const {
    if (!level.closed.wrapped) return true;  // holds everything since the first line
    return level.closed.size > 0 && level.closed[0].start <= from;
}

void TrendHistory::Extract(double from, double to, std::size_t columns, TrendColumns& out) const {
    out.Clear();
    if (lines_ == 0 || columns == 0 || !(to > from)) return;
    const double width = (to - from) / static_cast<double>(columns);
    ColumnBuilder builder(from, width, columns, out);

    // Raw lines serve when they reach back to `from` and a column spans at most ten line periods;
    // e.g. 60 s over 1000 columns gives 0.06 s.
    const bool recentCovers = !recent_.wrapped || (recent_.size > 0 && recent_[0].time <= from);
    if (recentCovers && kLineSeconds * kEntriesPerColumn >= width) {
        const auto timeAt = [this](std::size_t i) { return recent_[i].time; };
        for (std::size_t i = LowerBound(recent_.size, from, timeAt); i < recent_.size; ++i) {
            const Line& line = recent_[i];
            if (line.time > to) break;
            builder.Add(line.time, line.values, line.values);
        }
        builder.Flush();
        return;
    }

    // The finest level with at most about kEntriesPerColumn buckets per column that still reaches
    // back to `from`; the coarsest when none does.
    std::size_t chosen = levels_.size() - 1;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        if (levels_[i].width * kEntriesPerColumn >= width && Covers(levels_[i], from)) {
            chosen = i;
            break;
        }
    }
    const Level& level = levels_[chosen];
    const auto timeAt = [&level](std::size_t i) { return level.closed[i].start; };
    const double firstStart = from - level.width;  // a bucket that began before `from` overlaps it
    for (std::size_t i = LowerBound(level.closed.size, firstStart, timeAt); i < level.closed.size; ++i) {
        const Bucket& b = level.closed[i];
        if (b.start > to) break;
        // A bucket that began before `from` is placed at `from`, so the column's time stays inside
        // the view.
        builder.Add(std::max(b.start, from), b.low, b.high);
    }
    // The buckets still open, from this level down to the newest lines.
    for (std::size_t i = chosen + 1; i-- > 0;) {
        const Bucket& b = levels_[i].open;
        if (!levels_[i].hasOpen || b.start > to || b.start + levels_[i].width < from) continue;
        builder.Add(std::max(b.start, from), b.low, b.high);
    }
    builder.Flush();
}

// Counts ring capacities, which are allocated in full at construction, not how many items are
// held.
std::size_t TrendHistory::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + recent_.items.capacity() * sizeof(Line);
    for (const Level& level : levels_) bytes += sizeof(Level) + level.closed.items.capacity() * sizeof(Bucket);
    return bytes;
}

}  // namespace kelvara::measure
