#include "ui/recording/VoltAmpPoint.h"


namespace kelvara::recording {
namespace {

// The current is scaled in single precision, as the board's value is single precision, so a
// plotted, saved and loaded point is exactly a float.
VoltAmpPoint Point(float volts, float amps) {
    return {static_cast<double>(volts), static_cast<double>(amps * 1000.0f)};
}

VoltAmpPoint GenPoint(const measure::BoardValues& v) { return Point(v.UGen, v.IGen); }
VoltAmpPoint LoadPoint(const measure::BoardValues& v) { return Point(v.ULoad, v.ILoad); }

}  // namespace

std::optional<VoltAmpPoint> PointFor(int source, const measure::BoardValues& values) {
    if (source == kSourceGen) return GenPoint(values);
    if (source == kSourceLoad) return LoadPoint(values);
    return std::nullopt;
}

VoltAmpPoint SweepPointFor(int source, const measure::BoardValues& values) {
    return source == kSourceLoad ? LoadPoint(values) : GenPoint(values);
}

}  // namespace kelvara::recording
