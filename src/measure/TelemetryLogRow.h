#pragma once
// The *.ztxt telemetry log's content: its header line and one row per snapshot of the bench, both
// made from one table of columns, so that the snapshot log ("Add to Log") and the continuous
// recording write the same file. Lines carry no line end; the writer adds CR LF.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara::measure {

// The PC's local clock time of a row.
struct WallClockTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The separators of the locale the log is written in.
struct LogSeparators {
    char decimal = '.';
    char time = ':';
};

// How a column's value is written. Fixed patterns round like the readouts ("0.00" two decimals);
// hex fields are upper case with at least the given digits.
enum class FieldFormat { ClockTime, Unsigned, Fixed1, Fixed2, Fixed4, Hex2, Hex4 };

struct LogColumn {
    std::string_view name;
    FieldFormat format;
    double (*value)(const TelemetrySnapshot&);  // unused for ClockTime
};

// The columns in file order; the first is the PC's clock time of the row.
std::span<const LogColumn> TelemetryLogColumns();

inline constexpr int kTelemetryLogColumns = 23;

std::string TelemetryLogHeader();

// One row: SysTime as hh:nn:ss.zzz (milliseconds, three digits), the board's values in the
// header's order with the locale's decimal separator. The powers are in watts with four decimals,
// so a reading of a few milliwatts is not flattened to 0.0.
std::string TelemetryLogRow(const TelemetrySnapshot& values, const WallClockTime& time,
                            const LogSeparators& separators);

}  // namespace kelvara::measure
