#pragma once
// Sweeps of a module whose parameters are known, built from the generator equations (temperatures
// in kelvin):
//   U = S*dT - I*R,  QHot = K*dT + S*Th*I - I^2*R/2,  QCold = K*dT + S*Tc*I + I^2*R/2.
// The other circuit's readings get values of their own, so reading the wrong source shows.
#include <cstddef>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::measure::synthetic {

struct Module {
    double seebeck = 0.05;     // V/K, whole module
    double resistance = 2.0;   // ohm
    double conductance = 0.8;  // W/K
    double heatLeak = 0;       // W the hot side loses besides the module (shows in the balance)
};

// One point as the equations give it, in double precision.
struct TruePoint {
    double amps, volts, hotC, coldC, qHot, qCold;
};

inline TruePoint Evaluate(const Module& m, double amps, double hotC, double coldC) {
    const double th = hotC + kKelvinOffset, tc = coldC + kKelvinOffset, dT = th - tc;
    const double r = m.resistance;
    return {amps,
            m.seebeck * dT - amps * r,
            hotC,
            coldC,
            m.conductance * dT + m.seebeck * th * amps - amps * amps * r / 2 + m.heatLeak,
            m.conductance * dT + m.seebeck * tc * amps + amps * amps * r / 2};
}

inline SweepPoint ToPoint(const TruePoint& t, std::size_t index, Source source) {
    SweepPoint p;
    p.index = static_cast<int>(index);
    p.loadLevel = static_cast<std::uint8_t>(index);
    auto& v = p.values;
    v.THot = static_cast<float>(t.hotC);
    v.TCold = static_cast<float>(t.coldC);
    v.QHot = static_cast<float>(t.qHot);
    v.QCold = static_cast<float>(t.qCold);
    const float u = static_cast<float>(t.volts), i = static_cast<float>(t.amps);
    if (source == Source::Gen) {
        v.UGen = u, v.IGen = i;
        v.ULoad = u * 0.8f + 0.3f, v.ILoad = i * 1.1f + 0.05f;
    } else {
        v.ULoad = u, v.ILoad = i;
        v.UGen = u * 1.2f + 0.4f, v.IGen = i * 0.9f + 0.02f;
    }
    v.Time = 1000 + static_cast<std::uint32_t>(index) * 250;
    return p;
}

inline SweepRun ToRun(const std::vector<TruePoint>& truth, Source source = Source::Gen, int couples = 127) {
    SweepRun run;
    run.source = source;
    run.couples = couples;
    run.hotSetC = 100;
    run.coldSetC = 25;
    for (std::size_t i = 0; i < truth.size(); ++i) run.points.push_back(ToPoint(truth[i], i, source));
    return run;
}

// Currents from 0 to `last` in `count` equal steps.
inline std::vector<double> Currents(int count, double last) {
    std::vector<double> amps;
    for (int i = 0; i < count; ++i) amps.push_back(count == 1 ? 0 : last * i / (count - 1));
    return amps;
}

inline std::vector<TruePoint> Steady(const Module& m, const std::vector<double>& amps, double hotC = 100,
                                     double coldC = 25) {
    std::vector<TruePoint> points;
    for (double a : amps) points.push_back(Evaluate(m, a, hotC, coldC));
    return points;
}

}  // namespace kelvara::measure::synthetic
