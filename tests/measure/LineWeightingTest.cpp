// Points that average telemetry lines: how often the k = 2 intervals of the figures hold the
// module's true values, Monte Carlo over runs whose every point is built from noisy lines as the
// sweep builds it (AverageLines), with the noise the simulated board puts on its readings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "BenchSweep.h"
#include "measure/PointAverage.h"
#include "measure/PointWeights.h"
#include "measure/RunAnalysis.h"

namespace kelvara::measure {
namespace {

struct LineNoise {
    double volts = 0.0003, amps = 0.0002, kelvin = 0.02;  // SD of each line's reading
    double shared = 0;  // V, one offset shared by all lines of a point (lines not independent)
};

// `lines` lines per point, 0.1 s apart, around the exact readings of a steady module.
SweepRun LinesSweep(const bench::Bench& b, const std::vector<std::uint8_t>& levels, int lines,
                    const LineNoise& noise, std::mt19937& random) {
    std::normal_distribution<double> unit(0, 1);
    SweepRun run = bench::Sweep(b, Source::Gen, levels);
    for (SweepPoint& p : run.points) {
        const TelemetrySnapshot exact = p.values;
        const double offset = noise.shared * unit(random);
        std::vector<TimedLine> taken;
        for (int i = 0; i < lines; ++i) {
            TimedLine line{0.1 * i, exact};
            line.values.UGen = static_cast<float>(exact.UGen + offset + noise.volts * unit(random));
            line.values.IGen = static_cast<float>(exact.IGen + noise.amps * unit(random));
            line.values.THot = static_cast<float>(exact.THot + noise.kelvin * unit(random));
            line.values.TCold = static_cast<float>(exact.TCold + noise.kelvin * unit(random));
            taken.push_back(line);
        }
        AverageLines(taken, p);
    }
    return run;
}

struct Truth {
    double uoc, r, pmax, s;
};

Truth TruthOf(const bench::Bench& b) {
    const double uoc = b.seebeck * b.dTEnd;
    return {uoc, b.resistance, uoc * uoc / (4 * b.resistance), b.seebeck};
}

struct Tally {
    int inside = 0, runs = 0;
    double sumU = 0, sum = 0, sumSquares = 0;
    void Add(const Figure& value, const Figure& u, double truth) {
        ASSERT_TRUE(value.has_value() && u.has_value()) << value.reason << " / " << u.reason;
        inside += std::fabs(*value.value - truth) <= 2 * *u.value;
        ++runs;
        sumU += *u.value;
        sum += *value.value;
        sumSquares += *value.value * *value.value;
    }
    double Coverage() const { return static_cast<double>(inside) / runs; }
    double MeanU() const { return sumU / runs; }
    double Sd() const { return std::sqrt((sumSquares - sum * sum / runs) / (runs - 1)); }
};

struct Tallies {
    Tally uoc, r, pmax, s;
    void Add(const RunResults& res, const Truth& t) {
        uoc.Add(res.Uoc, res.uUoc, t.uoc);
        r.Add(res.R, res.uR, t.r);
        pmax.Add(res.Pmax, res.uPmax, t.pmax);
        s.Add(res.S, res.uS, t.s);
    }
};

// Five points of twenty lines: the residual scatter of five points has three degrees of freedom,
// and a k = 2 interval built on it holds the truth in only about 86 % of runs. The lines' spread,
// pooled over the hundred lines, knows the points' variance far better; and S divides by a mean
// dT that carries the temperature sensors' noise, which its uncertainty must carry too.
TEST(LineWeighting, FewPointsOfManyLinesGiveIntervalsThatHoldTheTruth) {
    bench::Bench b;
    b.dTStart = b.dTEnd = 80;
    const Truth truth = TruthOf(b);
    std::mt19937 random(7);
    Tallies t;
    for (int i = 0; i < 2000; ++i) {
        b.seed = static_cast<unsigned>(i + 1);
        t.Add(AnalyzeRun(LinesSweep(b, bench::SweepLevels(5), 20, LineNoise{}, random)), truth);
    }
    for (const auto& [name, tally] : {std::pair{"Uoc", t.uoc}, {"R", t.r}, {"Pmax", t.pmax}, {"S", t.s}}) {
        SCOPED_TRACE(name);
        EXPECT_GE(tally.Coverage(), 0.93);
        EXPECT_LE(tally.Coverage(), 0.975);  // and not by intervals blown up beyond the spread
    }
}

// Lines that share a slow noise within a point: each point's mean scatters three times more than
// its lines' SD over the root of their count says. The uncertainties follow the observed scatter,
// never the lines' smaller figure.
TEST(LineWeighting, LinesThatUnderstateTheScatterDoNotShrinkTheUncertainty) {
    bench::Bench b;
    b.dTStart = b.dTEnd = 80;
    LineNoise noise;
    noise.kelvin = 0;
    noise.shared = 3 * noise.volts / std::sqrt(20.0);
    std::mt19937 random(8);
    Tallies t;
    for (int i = 0; i < 2000; ++i) t.Add(AnalyzeRun(LinesSweep(b, bench::SweepLevels(10), 20, noise, random)), TruthOf(b));
    for (const auto& [name, tally] : {std::pair{"Uoc", t.uoc}, {"R", t.r}}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(tally.MeanU(), tally.Sd(), 0.12 * tally.Sd());
    }
}

// Single readings per point (a sweep that does not average): the mean dT's noise is then read from
// the points' own scatter about their trend, and still reaches S.
TEST(LineWeighting, SingleReadingsCarryTheMeanDeltaTsNoiseIntoS) {
    bench::Bench b;
    b.voltNoise = 0.001;
    b.tempNoise = 0.03;
    Tally s;
    for (int i = 0; i < 3000; ++i) {
        b.seed = static_cast<unsigned>(i + 1);
        const RunResults r = AnalyzeRun(bench::Sweep(b, Source::Gen, bench::SweepLevels(12)));
        s.Add(r.S, r.uS, b.seebeck);
    }
    EXPECT_NEAR(s.MeanU(), s.Sd(), 0.10 * s.Sd());
}

TEST(LineWeighting, WeightsPoolTheLinesOrFallBackToEqual) {
    // Weights are the counts; the variance of one line is pooled: (9*0.01 + 19*0.04) / 28.
    const PointWeighting pooled = LineWeights({10, 20}, {0.1, 0.2});
    ASSERT_TRUE(pooled.fromLines);
    EXPECT_EQ(pooled.weights, (std::vector<double>{10, 20}));
    EXPECT_NEAR(pooled.variancePerWeight, (9 * 0.01 + 19 * 0.04) / 28, 1e-12);
    struct Case {
        std::vector<int> counts;
        std::vector<double> sds;
    };
    for (const Case& c : {Case{{10, 1}, {0.1, NAN}}, Case{{10, 10}, {0.1, 0}}, Case{{10, 10}, {0.1, INFINITY}}, Case{{}, {}}}) {
        const PointWeighting w = LineWeights(c.counts, c.sds);
        EXPECT_FALSE(w.fromLines);
        EXPECT_EQ(w.weights, std::vector<double>(c.counts.size(), 1.0));
    }
}

}  // namespace
}  // namespace kelvara::measure
