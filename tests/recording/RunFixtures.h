#pragma once
// Characterized runs made by hand for the chart window's tests: a module line U = uoc - r*I sampled
// at evenly spaced currents, and results filled in as the analysis would give them.
#include <cstddef>
#include <string>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::test {

inline measure::Figure Value(double v) { return measure::Figure{v, {}}; }
inline measure::Figure Missing(std::string why) { return measure::Figure{std::nullopt, std::move(why)}; }

inline measure::SweepRun LineRun(measure::Source source, double uoc, double r, double isc, std::size_t count,
                                 float tHot, float tCold) {
    measure::SweepRun run;
    run.source = source;
    for (std::size_t i = 0; i < count; ++i) {
        const double amps = isc * 0.9 * static_cast<double>(i) / static_cast<double>(count - 1);
        measure::SweepPoint point;
        point.index = static_cast<int>(i);
        point.values.THot = tHot;
        point.values.TCold = tCold;
        const auto volts = static_cast<float>(uoc - r * amps);
        (source == measure::Source::Gen ? point.values.UGen : point.values.ULoad) = volts;
        (source == measure::Source::Gen ? point.values.IGen : point.values.ILoad) = static_cast<float>(amps);
        run.points.push_back(point);
    }
    return run;
}

// Results a module with these parameters would show; the maximum-power point is the run's point
// nearest half the short-circuit current.
inline measure::RunResults LineResults(const measure::SweepRun& run, double uoc, double r, double tHot, double tCold) {
    measure::RunResults results;
    const double dT = tHot - tCold;
    results.Uoc = Value(uoc);
    results.R = Value(r);
    results.Isc = Value(uoc / r);
    results.R2 = Value(0.9996);
    results.residualSd = Value(0.002);
    results.Pmax = Value(uoc * uoc / (4 * r));
    results.IAtPmax = Value(uoc / (2 * r));
    results.dT = Value(dT);
    results.dTDrift = Value(0.2);
    results.THot = Value(tHot);
    results.TCold = Value(tCold);
    results.S = Value(uoc / dT);
    results.SCouple = Value(uoc / dT / 127);
    results.K = Value(0.65);
    results.KHot = Value(0.7);
    const double tm = (tHot + tCold) / 2 + 273.15;
    results.ZT = Value((uoc / dT) * (uoc / dT) * tm / (r * 0.65));
    results.etaMpp = Value(3.1);
    results.etaMax = Value(4.2);
    results.points = static_cast<int>(run.points.size());
    double best = -1;
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        const double p = measure::PointVolts(run.points[i], run.source) * measure::PointAmps(run.points[i], run.source);
        if (p > best) {
            best = p;
            results.mppIndex = static_cast<int>(i);
        }
    }
    results.PmaxMeasured = Value(best);
    return results;
}

}  // namespace kelvara::test
