/*
 * Keeps the steady-clock time of the last telemetry line and reports each pause longer than a
 * limit as a gap stamped with wall-clock times, then formats gaps as tab-separated lines of local
 * time. Line is called for each arriving line and LinkDown whenever the link is seen down; Finish
 * reports the pause still open at the end without changing state.
 */
#include "measure/TelemetryGaps.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace kelvara::measure {
namespace {

std::string LocalText(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Floors toward minus infinity so a time before the epoch still splits into whole seconds and
    // a millisecond part in 0..999, e.g. -1500 ms gives -2 s and 500 ms.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(((ms % 1000) + 1000) % 1000));
    return text;
}

}  // namespace

TelemetryGapTracker::TelemetryGapTracker(std::chrono::milliseconds limit, Steady::time_point start, Wall::time_point wallStart)
    : limit_(limit), last_(start), wallLast_(wallStart) {}

std::optional<TelemetryGap> TelemetryGapTracker::Pause(Steady::time_point at, Wall::time_point wallAt, bool toTheEnd) const {
    // A pause exactly equal to the limit is not a gap.
    if (at - last_ <= limit_) return std::nullopt;
    TelemetryGap gap;
    gap.start = wallLast_;
    gap.end = wallAt;
    gap.seconds = std::chrono::duration<double>(at - last_).count();
    gap.toTheEnd = toTheEnd;
    gap.linkLost = linkDown_;
    return gap;
}

std::optional<TelemetryGap> TelemetryGapTracker::Line(Steady::time_point at, Wall::time_point wallAt) {
    std::optional<TelemetryGap> gap = Pause(at, wallAt, false);
    // max keeps last_ from moving back if a line carries an earlier steady time; clearing the flag
    // makes a LinkDown mark only the pause it fell in.
    last_ = std::max(last_, at);
    wallLast_ = wallAt;
    linkDown_ = false;
    return gap;
}

std::optional<TelemetryGap> TelemetryGapTracker::Finish(Steady::time_point at, Wall::time_point wallAt) const {
    return Pause(at, wallAt, true);
}

std::chrono::milliseconds DefaultGapLimit(int periodTensOfMs) {
    // Example: a period of 30 tens of ms gives 1500 ms, one of 10 gives 500 and is raised to the
    // 1000 ms floor, and a negative period counts as 0.
    return std::max(std::chrono::milliseconds(1000), std::chrono::milliseconds(50LL * std::max(periodTensOfMs, 0)));
}

std::string GapListLine(const TelemetryGap& gap) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", gap.seconds);
    const std::string cause = std::string(gap.linkLost ? "link lost" : "no telemetry") + (gap.toTheEnd ? " until the end" : "");
    return LocalText(gap.start) + "\t" + LocalText(gap.end) + "\t" + seconds + "\t" + cause;
}

std::string GapListHeader() { return "start\tend\tseconds\tcause"; }

}  // namespace kelvara::measure
