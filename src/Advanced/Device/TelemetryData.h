#pragma once
// The value table: the last telemetry of the board, what the console derives from it and the
// calibration values the board reports. Written by the Read thread, read by the window's thread,
// so every field is an atomic (relaxed order: single values, no cross-field promise).
#include <atomic>
#include <cstdint>
#include <vector>

#include "Advanced/Device/BoardCommands.h"
#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara {

// A board's value as a single: a double beyond the single-precision range becomes an infinity of
// its sign (what the FPU does) rather than an undefined conversion. Every value that comes from
// the wire goes through here.
float ToSingle(double v);

}  // namespace kelvara

struct TTelemetryData {
    template <typename T>
    using A = std::atomic<T>;

    A<std::uint32_t> Time{0};
    A<float> THot{0}, TCold{0}, QHot{0}, QCold{0};
    A<float> UGen{0}, ULoad{0}, IGen{0}, ILoad{0}, UInput{0};
    A<float> TSetPointHot{0}, TSetPointCold{0};
    A<std::int32_t> N{kelvara::kDefaultCouples};
    A<float> PowerGen{0}, PowerLoad{0}, EfficiencyGen{0}, EfficiencyLoad{0};
    A<float> Uout{0}, Uext{0}, DeltaTGen{0};
    A<float> RGen, RLoad;              // set by the constructor to their exact bit patterns
    A<float> HotSensorFactor{0}, ColdSensorFactor{0};
    A<std::uint8_t> LoadLevel{0}, PidStatusHot{0}, PidStatusCold{0};
    A<std::uint16_t> DeviceStatus{0}, TelemetryMask{0};
    A<std::chrono::system_clock::rep> Captured{0};   // system_clock ticks; stamped by ApplyTelemetry

    TTelemetryData();
    TTelemetryData(const TTelemetryData&) = delete;
    TTelemetryData& operator=(const TTelemetryData&) = delete;

    // Distributes one parsed telemetry value list over the fields by the mask, then ComputeDerived.
    // A list shorter than the mask asks for is ignored (nothing changes).
    void ApplyTelemetry(const std::vector<double>& values, std::uint16_t mask);
    void ComputeDerived();

    // Every field read once, into plain values.
    kelvara::TelemetrySnapshot Snapshot() const;
};
