/*
 * Formats a system_clock time as UTC ISO 8601 with milliseconds: gmtime_r on the whole seconds,
 * plus the remainder.
 */
#include "remote/IsoTime.h"

#include <cstdio>
#include <ctime>

namespace kelvara::remote {

std::string IsoUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor, not truncation: a time before 1970 still gets its milliseconds in 0..999
    const auto ms = floor<milliseconds>(time.time_since_epoch());
    // Example: -1 ms floors to -1 s, the remainder is 999, and the text is
    // 1969-12-31T23:59:59.999Z.
    const auto secs = floor<seconds>(ms);
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((ms - secs).count()));
    return buf;
}

}  // namespace kelvara::remote
