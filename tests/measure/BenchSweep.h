#pragma once
// Sweeps as the bench makes them: a module (generator equations, temperatures in kelvin) in series
// with the GEN and LOAD shunts and a load that is a conductance per load step, stepped through the
// sweep's positions with a fixed time per point while dT follows a first-order approach. GEN
// reads the module's terminals; LOAD reads behind the GEN shunt. Optional Gaussian noise on the
// voltage and temperature readings.
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepPlan.h"
#include "measure/SweepRun.h"

namespace kelvara::measure::bench {

struct Bench {
    double seebeck = 0.0508, resistance = 1.5, conductance = 0.8;  // V/K, ohm, W/K
    double rGen = 0.324637711, rLoad = 0.311627895;                  // ohm
    double siemensPerStep = 0.01;
    double coldC = 25;
    // dT at time t (s) from the first point: dTEnd - (dTEnd - dTStart) * exp(-t / tau).
    double dTStart = 75, dTEnd = 75, tauSeconds = 60;
    double secondsPerPoint = 5;
    double voltNoise = 0;        // V, standard deviation of each voltage reading
    double tempNoise = 0;        // K, of each temperature reading
    unsigned seed = 1;
};

inline double DeltaTAt(const Bench& b, double t) {
    return b.dTEnd - (b.dTEnd - b.dTStart) * std::exp(-t / b.tauSeconds);
}

// One point at load position `level` and time t.
inline SweepPoint PointAt(const Bench& b, std::uint8_t level, double t, std::mt19937& random) {
    std::normal_distribution<double> unit(0, 1);
    auto jitter = [&] { return b.voltNoise > 0 ? b.voltNoise * unit(random) : 0.0; };
    auto warmth = [&] { return b.tempNoise > 0 ? b.tempNoise * unit(random) : 0.0; };
    const double dT = DeltaTAt(b, t), hot = b.coldC + dT;
    const double th = hot + kKelvinOffset, tc = b.coldC + kKelvinOffset;
    const double outer = level == 0 ? INFINITY : b.rGen + b.rLoad + 1 / (level * b.siemensPerStep);
    const double amps = level == 0 ? 0 : b.seebeck * dT / (b.resistance + outer);
    const double uGen = b.seebeck * dT - amps * b.resistance;
    SweepPoint p;
    p.loadLevel = level;
    p.waitSeconds = b.secondsPerPoint;
    auto& v = p.values;
    v.THot = static_cast<float>(hot + warmth());
    v.TCold = static_cast<float>(b.coldC + warmth());
    v.QHot = static_cast<float>(b.conductance * dT + b.seebeck * th * amps - amps * amps * b.resistance / 2);
    v.QCold = static_cast<float>(b.conductance * dT + b.seebeck * tc * amps + amps * amps * b.resistance / 2);
    v.UGen = static_cast<float>(uGen + jitter());
    v.ULoad = static_cast<float>(uGen - amps * b.rGen + jitter());
    v.IGen = v.ILoad = static_cast<float>(amps);
    v.RGen = static_cast<float>(b.rGen);
    v.RLoad = static_cast<float>(b.rLoad);
    return p;
}

// The sweep's own positions for `count` points, or any positions given.
inline SweepRun Sweep(const Bench& b, Source source, const std::vector<std::uint8_t>& levels) {
    std::mt19937 random(b.seed);
    SweepRun run;
    run.source = source;
    run.couples = 127;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Each point is taken at the end of its wait.
        SweepPoint p = PointAt(b, levels[i], b.secondsPerPoint * static_cast<double>(i + 1), random);
        p.index = static_cast<int>(i);
        run.points.push_back(p);
    }
    return run;
}

inline std::vector<std::uint8_t> SweepLevels(int count) {
    std::vector<std::uint8_t> levels;
    for (int i = 0; i < count; ++i) levels.push_back(SweepLoadPosition(i, count));
    return levels;
}

}  // namespace kelvara::measure::bench
