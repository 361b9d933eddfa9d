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

// K rests on the one point nearest I = 0: with no instrument uncertainty entered, the scatter of
// that point's own heat-flow and dT lines is still there, and K and ZT must carry it (before, u_K
// was 0 and the k = 2 interval of K missed the truth in every simulated run).
TEST(RunUncertainty, TheZeroPointsOwnScatterReachesKAndZT) {
    FigureInputs in;
    in.uoc = 0.045 * 80;
    in.r = 1.4;
    in.hotC = 100;
    in.coldC = 20;
    in.zeroDeltaT = 80;
    in.zeroQCold = 0.65 * 80;
    in.zeroQColdSe = 0.26;    // 0.5 % of QCold
    in.zeroDeltaTSe = 0.16;   // 0.2 % of dT
    const FigureValues u = PropagateUncertainty(in, InstrumentUncertainty{});
    const FigureValues v = EvaluateFigures(in);
    const double relK = std::hypot(0.26 / (0.65 * 80), 0.16 / 80);
    EXPECT_NEAR(u.k / v.k, relK, 1e-3 * relK);
    EXPECT_NEAR(u.zt / v.zt, relK, 1e-3 * relK);  // ZT goes as 1/K; S and R do not move here
    EXPECT_NEAR(u.s, 0, 1e-12);

    // The analysis hands the point's spread and count over: 25 lines with an SD of 1.3 W.
    SweepRun run = bench::Sweep(bench::Bench{}, Source::Gen, bench::SweepLevels(8));
    SweepPoint& zero = run.points.front();
    zero.samples = 25;
    zero.spread.QCold = 1.3;
    const RunResults r = AnalyzeRun(run);
    ASSERT_TRUE(r.K.has_value() && r.uK.has_value()) << r.K.reason << " / " << r.uK.reason;
    EXPECT_NEAR(*r.uK.value / *r.K.value, 1.3 / 5 / zero.values.QCold, 1e-3);
}

}  // namespace
}  // namespace kelvara::measure
