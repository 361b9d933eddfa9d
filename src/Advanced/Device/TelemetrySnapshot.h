#pragma once
// One read of the value table as plain values: what the readouts, the telemetry log rows and the
// measurement layer work from. Each field is read once (relaxed), so two successive telemetry lines
// may mix in one snapshot; the Read thread applies a line in well under a millisecond, so a
// snapshot taken between lines is consistent in practice.
#include <chrono>
#include <cstdint>

namespace kelvara {

// Thermocouples in a module when nobody said otherwise (and the board reported none).
inline constexpr std::int32_t kDefaultCouples = 127;

struct TelemetrySnapshot {
    std::uint32_t Time = 0;  // the board's own clock, as the telemetry line gives it
    float THot = 0, TCold = 0, QHot = 0, QCold = 0;
    float UGen = 0, ULoad = 0, IGen = 0, ILoad = 0, UInput = 0;  // volts, amperes
    float TSetPointHot = 0, TSetPointCold = 0;
    std::int32_t N = 0;
    float PowerGen = 0, PowerLoad = 0, EfficiencyGen = 0, EfficiencyLoad = 0;
    float Uout = 0, Uext = 0, DeltaTGen = 0;
    float RGen = 0, RLoad = 0;
    float HotSensorFactor = 0, ColdSensorFactor = 0;
    std::uint8_t LoadLevel = 0, PidStatusHot = 0, PidStatusCold = 0;
    std::uint16_t DeviceStatus = 0, TelemetryMask = 0;
    // When the console took the line that gave these values (wall clock, the epoch before any):
    // every consumer of one line carries this one stamp, so a row, a point and a pushed update of
    // the same line agree on its time.
    std::chrono::system_clock::time_point Captured{};
};

}  // namespace kelvara
