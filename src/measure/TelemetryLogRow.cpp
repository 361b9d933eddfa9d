/*
 * Builds the tab-separated header and rows of a telemetry log from one fixed column table, where
 * each entry pairs a column name with a format and a getter that reads one snapshot field as a
 * double. TelemetryLogHeader and TelemetryLogRow walk that table in the same order, so names and
 * values line up; SysTime alone has no getter and is written from the wall-clock time passed in,
 * using the caller's time and decimal separators.
 */
#include "measure/TelemetryLogRow.h"

#include <array>
#include <cstdio>

#include "platform/NumberFormat.h"

namespace kelvara::measure {
namespace {

using S = TelemetrySnapshot;
using F = FieldFormat;

// The order here is the column order in the file; an entry added here appears in both the header
// and every row.
constexpr std::array<LogColumn, kTelemetryLogColumns> kColumns{{
    {"SysTime", F::ClockTime, nullptr},
    {"Time", F::Unsigned, [](const S& s) { return double(s.Time); }},
    {"THot", F::Fixed2, [](const S& s) { return double(s.THot); }},
    {"TCold", F::Fixed2, [](const S& s) { return double(s.TCold); }},
    {"QHot", F::Fixed4, [](const S& s) { return double(s.QHot); }},
    {"QCold", F::Fixed4, [](const S& s) { return double(s.QCold); }},
    {"UGen", F::Fixed4, [](const S& s) { return double(s.UGen); }},
    {"ULoad", F::Fixed4, [](const S& s) { return double(s.ULoad); }},
    {"IGen", F::Fixed4, [](const S& s) { return double(s.IGen); }},
    {"ILoad", F::Fixed4, [](const S& s) { return double(s.ILoad); }},
    {"UInput", F::Fixed4, [](const S& s) { return double(s.UInput); }},
    {"PidStatusHot", F::Hex2, [](const S& s) { return double(s.PidStatusHot); }},
    {"PidStatusCold", F::Hex2, [](const S& s) { return double(s.PidStatusCold); }},
    {"TSetPointHot", F::Fixed2, [](const S& s) { return double(s.TSetPointHot); }},
    {"TSetPointCold", F::Fixed2, [](const S& s) { return double(s.TSetPointCold); }},
    {"TelemetryMask", F::Hex4, [](const S& s) { return double(s.TelemetryMask); }},
    {"DeviceStatus", F::Hex4, [](const S& s) { return double(s.DeviceStatus); }},
    {"EfficiencyGen", F::Fixed1, [](const S& s) { return double(s.EfficiencyGen); }},
    {"EfficiencyLoad", F::Fixed1, [](const S& s) { return double(s.EfficiencyLoad); }},
    {"Uout", F::Fixed4, [](const S& s) { return double(s.Uout); }},
    {"Uext", F::Fixed4, [](const S& s) { return double(s.Uext); }},
    {"PowerGen", F::Fixed4, [](const S& s) { return double(s.PowerGen); }},
    {"PowerLoad", F::Fixed4, [](const S& s) { return double(s.PowerLoad); }},
}};

// Writes hh:mm:ss.mmm with the chosen separator between hours, minutes and seconds, e.g.
// 15:20:01.250 with ':'.
void AppendClock(std::string& row, const WallClockTime& t, char timeSeparator) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d.%03d", t.hour, timeSeparator, t.minute, timeSeparator,
                  t.second, t.millisecond);
    row += buf;
}

// Every value arrives as a double and is cast back for the integer formats: Unsigned drops any
// fraction, while Hex2 and Hex4 print at least two or four uppercase hex digits. ClockTime writes
// nothing here because TelemetryLogRow handles that column before calling.
void AppendField(std::string& row, FieldFormat format, double v, char decimal) {
    char buf[32];
    switch (format) {
        case F::ClockTime:
            break;
        case F::Unsigned:
            std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v));
            row += buf;
            break;
        case F::Fixed1:
            row += FormatFixed(v, 1, decimal);
            break;
        case F::Fixed2:
            row += FormatFixed(v, 2, decimal);
            break;
        case F::Fixed4:
            row += FormatFixed(v, 4, decimal);
            break;
        case F::Hex2:
            // Example: a status of 10 prints as 0A.
            std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v));
            row += buf;
            break;
        case F::Hex4:
            std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
            row += buf;
            break;
    }
}

}  // namespace

std::span<const LogColumn> TelemetryLogColumns() { return kColumns; }

std::string TelemetryLogHeader() {
    std::string header;
    for (const LogColumn& c : kColumns) {
        // The tab goes before every name but the first, so no line ends in a separator.
        if (!header.empty()) header += '\t';
        header += c.name;
    }
    return header;
}

std::string TelemetryLogRow(const TelemetrySnapshot& values, const WallClockTime& time,
                            const LogSeparators& separators) {
    std::string row;
    // The reserve is only a size hint, and a longer row still grows.
    row.reserve(200);
    for (const LogColumn& c : kColumns) {
        if (!row.empty()) row += '\t';
        // The check on format comes before value is called, because the SysTime entry's getter is
        // null.
        if (c.format == F::ClockTime)
            AppendClock(row, time, separators.time);
        else
            AppendField(row, c.format, c.value(values), separators.decimal);
    }
    return row;
}

}  // namespace kelvara::measure
