/*
 * Turns the bench's atomic telemetry values into lines of the tab-separated telemetry log.
 * TakeSnapshot reads each atomic field once into a plain TelemetrySnapshot. TelemetryLogRow then
 * formats that snapshot with the caller's wall-clock time and locale separators, in the same
 * column order as TelemetryLogHeader. The two local helpers give the zero-padded decimal and hex
 * text, and floats go through FormatPattern with the locale's decimal character.
 */
#include "ui/recording/TelemetryLogFormat.h"

#include <cstdio>

#include "Advanced/Device/TelemetryData.h"
#include "platform/NumberFormat.h"

namespace kelvara::recording {
namespace {

// Relaxed loads read each field atomically but do not order the fields against each other, so one
// snapshot can hold values written at slightly different moments.
constexpr auto relaxed = std::memory_order_relaxed;

// Zero-padded to at least two digits: 7 gives "07", while 123 stays "123".
std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Upper-case hex zero-padded to the given width: 0x3A with 4 digits gives "003A"; a wider value is
// printed in full.
std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

}  // namespace

TelemetrySnapshot TakeSnapshot(const TTelemetryData& v) {
    TelemetrySnapshot s;
    s.Time = v.Time.load(relaxed);
    s.THot = v.THot.load(relaxed);
    s.TCold = v.TCold.load(relaxed);
    s.QHot = v.QHot.load(relaxed);
    s.QCold = v.QCold.load(relaxed);
    s.UGen = v.UGen.load(relaxed);
    s.ULoad = v.ULoad.load(relaxed);
    s.IGen = v.IGen.load(relaxed);
    s.ILoad = v.ILoad.load(relaxed);
    s.UInput = v.UInput.load(relaxed);
    s.PidStatusHot = v.PidStatusHot.load(relaxed);
    s.PidStatusCold = v.PidStatusCold.load(relaxed);
    s.TSetPointHot = v.TSetPointHot.load(relaxed);
    s.TSetPointCold = v.TSetPointCold.load(relaxed);
    s.TelemetryMask = v.TelemetryMask.load(relaxed);
    s.DeviceStatus = v.DeviceStatus.load(relaxed);
    s.EfficiencyGen = v.EfficiencyGen.load(relaxed);
    s.EfficiencyLoad = v.EfficiencyLoad.load(relaxed);
    s.Uout = v.Uout.load(relaxed);
    s.Uext = v.Uext.load(relaxed);
    s.PowerGen = v.PowerGen.load(relaxed);
    s.PowerLoad = v.PowerLoad.load(relaxed);
    return s;
}

std::string TelemetryLogHeader() {
    return "SysTime\tTime\tTHot\tTCold\tQHot\tQCold\tUGen\tULoad\tIGen\tILoad\tUInput\t"
           "PidStatusHot\tPidStatusCold\tTSetPointHot\tTSetPointCold\t"
           "TelemetryMask\tDeviceStatus\tEfficiencyGen\tEfficiencyLoad\tUout\tUext\tPowerGen\tPowerLoad";
}

std::string TelemetryLogRow(const TelemetrySnapshot& v, const WallClockTime& t, const LogSeparators& sep) {
    const char d = sep.decimal;
    auto num = [d](float value, const char* pattern) { return FormatPattern(value, pattern, d); };

    // Zero-padded to three digits, so 5 ms is written "005" and the time field reads like
    // 09:04:01.005.
    char ms[8];
    std::snprintf(ms, sizeof ms, "%03d", t.millisecond);

    std::string row;
    // A tab goes before every field but the first, so the row has no leading or trailing tab and
    // its 23 fields are joined by 22 tabs.
    auto add = [&row](const std::string& field) {
        if (!row.empty()) row += '\t';
        row += field;
    };
    // The dot before the milliseconds is fixed; only hours, minutes and seconds are joined by the
    // locale's time separator.
    add(TwoDigits(t.hour) + sep.time + TwoDigits(t.minute) + sep.time + TwoDigits(t.second) + '.' + ms);
    add(std::to_string(v.Time));
    add(num(v.THot, "0.00"));
    add(num(v.TCold, "0.00"));
    add(num(v.QHot, "0.0000"));
    add(num(v.QCold, "0.0000"));
    add(num(v.UGen, "0.0000"));
    add(num(v.ULoad, "0.0000"));
    add(num(v.IGen, "0.0000"));
    add(num(v.ILoad, "0.0000"));
    add(num(v.UInput, "0.0000"));
    // Two hex digits for the 8-bit PID statuses, four for the 16-bit mask and status word,
    // matching their snapshot types.
    add(Hex(v.PidStatusHot, 2));
    add(Hex(v.PidStatusCold, 2));
    add(num(v.TSetPointHot, "0.00"));
    add(num(v.TSetPointCold, "0.00"));
    add(Hex(v.TelemetryMask, 4));
    add(Hex(v.DeviceStatus, 4));
    add(num(v.EfficiencyGen, "0.0"));
    add(num(v.EfficiencyLoad, "0.0"));
    add(num(v.Uout, "0.0000"));
    add(num(v.Uext, "0.0000"));
    add(num(v.PowerGen, "0.0000"));
    add(num(v.PowerLoad, "0.0000"));
    return row;
}

}  // namespace kelvara::recording
