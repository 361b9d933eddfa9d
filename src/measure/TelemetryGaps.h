#pragma once
// Holes in a recording. The *.ztxt format has no place for a remark, so a stretch without
// telemetry (a pulled cable, a board that stopped sending) would pass unseen between two rows
// whose clock times alone betray it. The tracker is fed each line's arrival and says which pauses
// were longer than the limit; the recording lists them beside the file. Pure.
#include <chrono>
#include <optional>
#include <string>

namespace kelvara::measure {

struct TelemetryGap {
    std::chrono::system_clock::time_point start;  // the last line before it (or the recording's start)
    std::chrono::system_clock::time_point end;    // the first line after it (or the recording's end)
    double seconds = 0;
    bool toTheEnd = false;  // no line came again before the recording ended
    bool linkLost = false;  // the link to the board was seen down during it
};

class TelemetryGapTracker {
public:
    using Steady = std::chrono::steady_clock;
    using Wall = std::chrono::system_clock;

    TelemetryGapTracker(std::chrono::milliseconds limit, Steady::time_point start, Wall::time_point wallStart);

    // A line arrived: the pause before it, when longer than the limit.
    std::optional<TelemetryGap> Line(Steady::time_point at, Wall::time_point wallAt);
    // The link was seen down (it marks the pause it falls in).
    void LinkDown() { linkDown_ = true; }
    // The recording ends: the pause since the last line, when longer than the limit.
    std::optional<TelemetryGap> Finish(Steady::time_point at, Wall::time_point wallAt) const;

private:
    std::optional<TelemetryGap> Pause(Steady::time_point at, Wall::time_point wallAt, bool toTheEnd) const;

    std::chrono::milliseconds limit_;
    Steady::time_point last_;
    Wall::time_point wallLast_;
    bool linkDown_ = false;
};

// The longest pause that is not a gap: a second, or five telemetry periods when those are longer.
std::chrono::milliseconds DefaultGapLimit(int periodTensOfMs);

// One line of the gap list: "2026-12-17 15:20:01.250\t2026-12-17 15:20:06.400\t5.150\tlink lost",
// local times; the cause is "link lost", "no telemetry" or, for one the recording ended in,
// "... until the end".
std::string GapListLine(const TelemetryGap& gap);
std::string GapListHeader();  // "start\tend\tseconds\tcause"

}  // namespace kelvara::measure
