// The propagated standard uncertainties against the spread they claim: Monte Carlo over runs of a
// known module with noisy voltages and instruments whose calibration errors are drawn from the
// uncertainties the operator entered.
#include "measure/RunUncertainty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BenchSweep.h"
#include "measure/RunAnalysis.h"

namespace kelvara::measure {
namespace {

struct Spread {
    double sum = 0, sumSquares = 0, sumU = 0;
    int n = 0;
    void Add(const Figure& value, const Figure& u) {
        ASSERT_TRUE(value.has_value() && u.has_value()) << value.reason << " / " << u.reason;
        sum += *value.value;
        sumSquares += *value.value * *value.value;
        sumU += *u.value;
        ++n;
    }
    double Sd() const { return std::sqrt((sumSquares - sum * sum / n) / (n - 1)); }
    double MeanU() const { return sumU / n; }
};

TEST(RunUncertainty, PropagatedMatchesTheMonteCarloSpread) {
    const InstrumentUncertainty instruments{0.2, 2.0, 0.1, 0.2, 0.1};
    bench::Bench b;
    b.voltNoise = 0.002;
    std::mt19937 random(20);
    std::normal_distribution<double> unit(0, 1);
    const double currentGain = std::hypot(instruments.currentPct, instruments.shuntPct) / 100;

    struct Tracked {
        const char* name;
        Figure RunResults::*value;
        Figure RunResults::*u;
        Spread spread;
    };
    std::vector<Tracked> tracked = {
        {"Uoc", &RunResults::Uoc, &RunResults::uUoc, {}},   {"R", &RunResults::R, &RunResults::uR, {}},
        {"Isc", &RunResults::Isc, &RunResults::uIsc, {}},   {"Pmax", &RunResults::Pmax, &RunResults::uPmax, {}},
        {"S", &RunResults::S, &RunResults::uS, {}},         {"K", &RunResults::K, &RunResults::uK, {}},
        {"ZT", &RunResults::ZT, &RunResults::uZT, {}},      {"etaMpp", &RunResults::etaMpp, &RunResults::uEtaMpp, {}},
    };
    const int kRuns = 3000;
    for (int i = 0; i < kRuns; ++i) {
        b.seed = static_cast<unsigned>(i + 1);
        SweepRun run = bench::Sweep(b, Source::Gen, bench::SweepLevels(12));
        // One calibration error per instrument and run: every point of the run shares it.
        const double gu = instruments.voltagePct / 100 * unit(random), gi = currentGain * unit(random);
        const double hot = instruments.temperatureK * unit(random), cold = instruments.temperatureK * unit(random);
        const double gqh = instruments.heatPct / 100 * unit(random), gqc = instruments.heatPct / 100 * unit(random);
        for (auto& p : run.points) {
            auto& v = p.values;
            v.UGen = static_cast<float>(v.UGen * (1 + gu));
            v.IGen = static_cast<float>(v.IGen * (1 + gi));
            v.THot = static_cast<float>(v.THot + hot);
            v.TCold = static_cast<float>(v.TCold + cold);
            v.QHot = static_cast<float>(v.QHot * (1 + gqh));
            v.QCold = static_cast<float>(v.QCold * (1 + gqc));
        }
        run.uncertainty = instruments;
        const RunResults r = AnalyzeRun(run);
        for (Tracked& t : tracked) t.spread.Add(r.*t.value, r.*t.u);
    }
    for (const Tracked& t : tracked) {
        SCOPED_TRACE(t.name);
        EXPECT_NEAR(t.spread.MeanU(), t.spread.Sd(), 0.10 * t.spread.Sd());
    }
}

// With only the temperature sensors uncertain, S and K share 1/dT: ZT's relative uncertainty is
// then that of dT once, not of dT^2 and dT added as if independent.
TEST(RunUncertainty, CorrelationsCarryThroughToZT) {
    FigureInputs in;
    in.uoc = 0.0508 * 75;
    in.r = 1.5;
    in.hotC = 100;
    in.coldC = 25;
    in.zeroDeltaT = 75;
    in.zeroQCold = 0.8 * 75;
    const double uT = 0.3, dT = 75, tm = 62.5 + kKelvinOffset;
    const FigureValues u = PropagateUncertainty(in, InstrumentUncertainty{uT, 0, 0, 0, 0});
    const FigureValues v = EvaluateFigures(in);
    EXPECT_NEAR(u.s / v.s, std::sqrt(2.0) * uT / dT, 1e-6);
    EXPECT_NEAR(u.k / v.k, std::sqrt(2.0) * uT / dT, 1e-6);
    const double relZT = std::sqrt(2 * uT * uT * (1 / (dT * dT) + 1 / (4 * tm * tm)));
    EXPECT_NEAR(u.zt / v.zt, relZT, 1e-3 * relZT);
    EXPECT_NEAR(u.r, 0, 1e-12);
    EXPECT_NEAR(u.uoc, 0, 1e-12);
}

}  // namespace
}  // namespace kelvara::measure
