#pragma once
// The sixteen fields a telemetry line writes into the value table, taken from the table's one
// snapshot, so that a table can be compared with the line it must have come from. Floats compare
// by their bits: a line may carry NaN or an infinity, and the table must hold exactly what the
// line gave.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Advanced/Device/TelemetryData.h"
#include "parser/Spiritparser.h"

namespace kelvara::evidence {

struct TelemetrySnapshot {
    std::uint32_t time = 0;
    std::uint32_t reals[11] = {};   // THot..UInput, both setpoints, as bits
    std::uint8_t pidHot = 0, pidCold = 0;
    std::uint16_t mask = 0, status = 0;

    bool operator==(const TelemetrySnapshot&) const = default;

    static TelemetrySnapshot Of(const TTelemetryData& t) { return Of(t.Snapshot()); }

    static TelemetrySnapshot Of(const kelvara::TelemetrySnapshot& v) {
        TelemetrySnapshot s;
        s.time = v.Time;
        const float reals[11] = {v.THot, v.TCold, v.QHot, v.QCold, v.UGen, v.ULoad, v.IGen,
                                 v.ILoad, v.UInput, v.TSetPointHot, v.TSetPointCold};
        for (int i = 0; i < 11; ++i) s.reals[i] = std::bit_cast<std::uint32_t>(reals[i]);
        s.pidHot = v.PidStatusHot;
        s.pidCold = v.PidStatusCold;
        s.mask = v.TelemetryMask;
        s.status = v.DeviceStatus;
        return s;
    }

    // What the table holds after this parsed line was applied with the board's mask.
    static TelemetrySnapshot OfValues(const std::vector<double>& values) {
        TTelemetryData table;
        table.ApplyTelemetry(values, kFullTelemetryMask);
        return Of(table);
    }
};

// A frame as the Read routine queued it (";" removed, opening and closing byte kept), turned
// back into the text the routine parsed, and parsed as it did. A telemetry frame ends at its
// first ";" or at CR, so it held no ";" but perhaps the last one. Empty when it does not parse.
inline std::optional<TelemetrySnapshot> ParsedTelemetry(const std::string& queued) {
    if (queued.empty() || queued.front() != '\n') return std::nullopt;  // only LF opens telemetry
    const std::string collected = queued.back() == '\r' ? queued : queued + ";";
    TValueList values;
    if (!ParseTelemetryLine(collected.c_str(), values, "{ ", " };", '\t', kFullTelemetryMask))
        return std::nullopt;
    return TelemetrySnapshot::OfValues(values);
}

}  // namespace kelvara::evidence
