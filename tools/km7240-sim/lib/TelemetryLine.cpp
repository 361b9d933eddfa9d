/*
 * Turns one telemetry sample into the board's text line and counts the fields a mask selects. Both
 * functions read the mask the same way: bits 0 to 8 pick single readings, 0x0200 adds both PID
 * status bytes, 0x0400 adds both set points, and any other bits add nothing. Because of this,
 * TelemetryFieldCount always matches the tab-separated fields FormatTelemetryLine writes.
 */
#include "TelemetryLine.h"

#include "NumberText.h"

namespace km7240sim {

int TelemetryFieldCount(std::uint16_t mask) {
    int count = 3;  // time, mask, status
    // Example: the full mask 0x87FF sets bits 0 to 10 and bit 15, so the count is 3 + 9 + 2 + 2 =
    // 16; bit 15 adds no field.
    for (int bit = 0; bit < 9; ++bit) count += (mask >> bit) & 1;
    if (mask & 0x0200) count += 2;
    if (mask & 0x0400) count += 2;
    return count;
}

std::string FormatTelemetryLine(const TelemetrySample& s, std::uint16_t mask) {
    std::string line = "\r\n{ ";
    line += UnsignedText(s.time, 10);
    auto field = [&line] { line += '\t'; };

    const BenchReading& r = s.reading;
    const struct {
        double value;
        int decimals;
    } singles[9] = {{r.tHot, 2},  {r.tCold, 2}, {r.qHot, 3},  {r.qCold, 3}, {r.uGen, 4},
                    {r.uLoad, 4}, {r.iGen, 4},  {r.iLoad, 4}, {r.uInput, 2}};
    for (int bit = 0; bit < 9; ++bit) {
        if (mask & (1u << bit)) {
            field();
            line += FixedText(singles[bit].value, singles[bit].decimals);
        }
    }
    if (mask & 0x0200) {
        field();
        line += UnsignedText(s.pidStatus[kHot], 16);
        field();
        line += UnsignedText(s.pidStatus[kCold], 16);
    }
    if (mask & 0x0400) {
        field();
        line += FixedText(s.setPoint[kHot], 2);
        field();
        line += FixedText(s.setPoint[kCold], 2);
    }
    field();
    line += UnsignedText(mask, 16);
    field();
    line += UnsignedText(s.deviceStatus, 16);
    line += " };";
    return line;
}

}  // namespace km7240sim
