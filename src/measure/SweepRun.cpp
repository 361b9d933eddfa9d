/*
 * Maps a run's Source to its name and back, and picks a point's GEN or LOAD voltage, current and
 * their spreads; for LOAD it can add the drop over the GEN shunt to give the module's own voltage.
 */
#include "measure/SweepRun.h"

#include <cmath>

namespace kelvara::measure {

const char* SourceName(Source source) { return source == Source::Load ? "LOAD" : "GEN"; }

std::optional<Source> SourceFromName(const std::string& name) {
    if (name == "GEN") return Source::Gen;
    if (name == "LOAD") return Source::Load;
    return std::nullopt;
}

double PointVolts(const SweepPoint& point, Source source) {
    return source == Source::Load ? point.values.ULoad : point.values.UGen;
}

double PointAmps(const SweepPoint& point, Source source) {
    return source == Source::Load ? point.values.ILoad : point.values.IGen;
}

double PointVoltsSpread(const SweepPoint& point, Source source) {
    return source == Source::Load ? point.spread.ULoad : point.spread.UGen;
}

double PointAmpsSpread(const SweepPoint& point, Source source) {
    return source == Source::Load ? point.spread.ILoad : point.spread.IGen;
}

bool LoadCorrected(const SweepPoint& point, Source source) {
    const double rGen = point.values.RGen;
    // A NaN, infinite, zero or negative RGen leaves the point uncorrected, so ModuleVolts falls
    // back to the raw ULoad.
    return source == Source::Load && std::isfinite(rGen) && rGen > 0;
}

double ModuleVolts(const SweepPoint& point, Source source) {
    const double volts = PointVolts(point, source);
    if (!LoadCorrected(point, source)) return volts;
    // Example: ULoad 1.20 V with ILoad 0.50 A and RGen 0.10 gives 1.20 + 0.05 = 1.25 V.
    return volts + PointAmps(point, source) * static_cast<double>(point.values.RGen);
}

}  // namespace kelvara::measure
