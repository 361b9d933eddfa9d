#include "ui/recording/VoltAmpPoint.h"

#include "Advanced/Device/TelemetryData.h"
#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara::recording {
namespace {

// The current is scaled in single precision, as the board's value is single precision, so a
// plotted, saved and loaded point is exactly a float.
VoltAmpPoint Point(float volts, float amps) {
    return {static_cast<double>(volts), static_cast<double>(amps * 1000.0f)};
}

VoltAmpPoint GenPoint(const TTelemetryData& v) {
    return Point(v.UGen.load(std::memory_order_relaxed), v.IGen.load(std::memory_order_relaxed));
}

VoltAmpPoint LoadPoint(const TTelemetryData& v) {
    return Point(v.ULoad.load(std::memory_order_relaxed), v.ILoad.load(std::memory_order_relaxed));
}

}  // namespace

std::optional<VoltAmpPoint> PointFor(int source, const TTelemetryData& values) {
    if (source == kSourceGen) return GenPoint(values);
    if (source == kSourceLoad) return LoadPoint(values);
    return std::nullopt;
}

VoltAmpPoint SweepPointFor(int source, const TTelemetryData& values) {
    return source == kSourceLoad ? LoadPoint(values) : GenPoint(values);
}

VoltAmpPoint SweepPointFor(int source, const TelemetrySnapshot& values) {
    return source == kSourceLoad ? Point(values.ULoad, values.ILoad) : Point(values.UGen, values.IGen);
}

}  // namespace kelvara::recording
