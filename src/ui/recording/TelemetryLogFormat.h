#pragma once
// The *.ztxt telemetry log's content: its header line and one row per snapshot of the bench.
// Lines carry no line end; the Log writer adds CR LF.
#include <cstdint>
#include <string>

struct TTelemetryData;

namespace kelvara::recording {

// The values a row is made of, read once so that the row is built from one set of numbers.
struct TelemetrySnapshot {
    std::uint32_t Time = 0;
    float THot = 0, TCold = 0, QHot = 0, QCold = 0;
    float UGen = 0, ULoad = 0, IGen = 0, ILoad = 0, UInput = 0;
    std::uint8_t PidStatusHot = 0, PidStatusCold = 0;
    float TSetPointHot = 0, TSetPointCold = 0;
    std::uint16_t TelemetryMask = 0, DeviceStatus = 0;
    float EfficiencyGen = 0, EfficiencyLoad = 0;
    float Uout = 0, Uext = 0;
    float PowerGen = 0, PowerLoad = 0;
};

TelemetrySnapshot TakeSnapshot(const TTelemetryData& values);

// The PC's local clock time of a row.
struct WallClockTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The separators of the locale the log is written in.
struct LogSeparators {
    char decimal = '.';
    char time = ':';
};

inline constexpr int kTelemetryLogColumns = 23;

std::string TelemetryLogHeader();

// One row: SysTime as hh:nn:ss.zzz (milliseconds, three digits), the board's values in the
// header's order, numbers with the locale's decimal separator, status bytes and words as upper-case
// hex of two and four digits. The powers are in watts with four decimals, so a reading of a few
// milliwatts is not flattened to 0.0.
std::string TelemetryLogRow(const TelemetrySnapshot& values, const WallClockTime& time,
                            const LogSeparators& separators);

}  // namespace kelvara::recording
