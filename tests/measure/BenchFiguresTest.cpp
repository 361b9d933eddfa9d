// The figures of runs made as the bench makes them (BenchSweep.h) against the module they were
// made from: a dT still rising during the sweep, LOAD against GEN, a sweep that misses the
// maximum-power point, and the flags that say so.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BenchSweep.h"
#include "measure/RunAnalysis.h"

namespace kelvara::measure {
namespace {

using bench::Bench;
using bench::Sweep;
using bench::SweepLevels;

// dT rising from 31 K at the first point to 45 K at the twelfth, 5 s apart, thermal time constant
// 60 s: the sweep started while the regulators were still pulling the sides apart.
Bench RisingBench() {
    Bench b;
    b.tauSeconds = 60;
    const double first = std::exp(-5.0 / 60), last = std::exp(-60.0 / 60);
    const double span = 14 / (first - last);
    b.dTEnd = 31 + span * first;
    b.dTStart = b.dTEnd - span;
    return b;
}

TEST(BenchFigures, RisingDeltaTLeaksNeitherIntoRNorIntoS) {
    const Bench b = RisingBench();
    const SweepRun run = Sweep(b, Source::Gen, SweepLevels(12));
    ASSERT_NEAR(run.points.front().values.THot - run.points.front().values.TCold, 31, 1e-3);
    ASSERT_NEAR(run.points.back().values.THot - run.points.back().values.TCold, 45, 1e-3);
    const RunResults r = AnalyzeRun(run);
    ASSERT_TRUE(r.R.has_value() && r.S.has_value()) << r.R.reason << r.S.reason;
    EXPECT_NEAR(*r.R.value, b.resistance, 0.02 * b.resistance);
    EXPECT_NEAR(*r.S.value, b.seebeck, 0.01 * b.seebeck);
    ASSERT_TRUE(r.SFit.has_value()) << r.SFit.reason;
    EXPECT_NEAR(*r.SFit.value, b.seebeck, 0.01 * b.seebeck);
    // 14 K in 55 s, far beyond any steady limit.
    ASSERT_TRUE(r.dTRate.has_value());
    EXPECT_GT(*r.dTRate.value, 10);
    EXPECT_NE(FlagsText(r).find("drift"), std::string::npos) << FlagsText(r);
}

TEST(BenchFigures, SteadyNoisyBenchKeepsThePlainLineAndNoDriftFlag) {
    Bench b;
    b.voltNoise = 0.0003;
    const RunResults r = AnalyzeRun(Sweep(b, Source::Gen, SweepLevels(12)));
    EXPECT_FALSE(r.SFit.has_value());
    EXPECT_EQ(r.SFit.reason, "dT too steady to fit its slope");
    ASSERT_TRUE(r.dTRate.has_value());
    EXPECT_NEAR(*r.dTRate.value, 0, 1e-6);
    EXPECT_EQ(FlagsText(r), "");
    EXPECT_NEAR(*r.R.value, b.resistance, 0.01 * b.resistance);
}

// Sensor noise tilts the fitted rate of a steady dT by more than the steady limit in most short
// runs; a drift flag must need more than that, and a real rise must still carry it.
TEST(BenchFigures, NoisySensorsAloneDoNotFlagDrift) {
    int flagged = 0, rising = 0;
    const int runs = 200;
    for (int seed = 1; seed <= runs; ++seed) {
        Bench steady;
        steady.tempNoise = 0.05;
        steady.secondsPerPoint = 1;
        steady.seed = static_cast<unsigned>(seed);
        flagged += FlagsText(AnalyzeRun(Sweep(steady, Source::Gen, SweepLevels(8)))).find("drift") != std::string::npos;
        Bench warming = RisingBench();
        warming.tempNoise = 0.05;
        warming.seed = static_cast<unsigned>(seed);
        rising += FlagsText(AnalyzeRun(Sweep(warming, Source::Gen, SweepLevels(12)))).find("drift") != std::string::npos;
    }
    EXPECT_LE(flagged, runs / 10);
    EXPECT_EQ(rising, runs);
}

// LOAD is read behind the GEN shunt; corrected by the board's RGen, both sources describe the same
// module, also one whose resistance is of the shunt's order.
TEST(BenchFigures, LoadAndGenRunsOfOneModuleAgree) {
    // The 0.3 ohm module's maximum-power current lies beyond the fully-on load: flagged either way.
    for (const auto& [resistance, missed] : {std::pair{1.5, ""}, std::pair{0.3, "mpp-not-bracketed"}}) {
        SCOPED_TRACE(resistance);
        const std::string before = *missed ? std::string(missed) + ";" : std::string();
        Bench b;
        b.resistance = resistance;
        const RunResults gen = AnalyzeRun(Sweep(b, Source::Gen, SweepLevels(10)));
        const RunResults load = AnalyzeRun(Sweep(b, Source::Load, SweepLevels(10)));
        for (auto figure : {&RunResults::Uoc, &RunResults::R, &RunResults::Pmax, &RunResults::S, &RunResults::K,
                            &RunResults::ZT, &RunResults::etaMpp}) {
            ASSERT_TRUE((gen.*figure).has_value() && (load.*figure).has_value());
            EXPECT_NEAR(*(load.*figure).value, *(gen.*figure).value, 0.01 * std::fabs(*(gen.*figure).value));
        }
        EXPECT_NEAR(*load.R.value, resistance, 1e-3 * resistance);
        // The shunt's I^2*RGen is no longer unaccounted heat.
        for (double balance : load.balance) EXPECT_NEAR(balance, 0, 2e-4);
        EXPECT_TRUE(load.loadCorrected);
        EXPECT_EQ(FlagsText(load), before + "load-corrected");
        EXPECT_EQ(FlagsText(gen), std::string(missed));
    }
}

// A low-resistance module never sees its maximum-power current on the sweep's positions (the
// shunts and the fully-on load add up to more than R); the measured maximum is then the edge of
// the curve, and the run says so.
TEST(BenchFigures, MaximumPowerPointBracketedOrFlagged) {
    struct Case {
        const char* name;
        double resistance;
        std::vector<std::uint8_t> levels;
        bool bracketed;
    };
    const std::vector<Case> cases = {
        {"sweep positions, 1.5 ohm", 1.5, SweepLevels(12), true},
        {"sweep positions, 0.3 ohm", 0.3, SweepLevels(12), false},
        {"low currents only, 1.5 ohm", 1.5, {0, 5, 10, 15, 20, 25}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.resistance = c.resistance;
        const RunResults r = AnalyzeRun(Sweep(b, Source::Gen, c.levels));
        ASSERT_TRUE(r.mppBracketed.has_value());
        EXPECT_EQ(*r.mppBracketed.value, c.bracketed ? 1 : 0);
        EXPECT_EQ(FlagsText(r).find("mpp-not-bracketed") != std::string::npos, !c.bracketed) << FlagsText(r);
        // The fitted maximum is the module's whatever the sweep reached.
        const double dT = b.dTEnd, pmax = std::pow(b.seebeck * dT, 2) / (4 * b.resistance);
        EXPECT_NEAR(*r.Pmax.value, pmax, 1e-4 * pmax);
        if (!c.bracketed) {
            EXPECT_LT(*r.PmaxMeasured.value, 0.9 * pmax);
        }
        // The measured efficiency curve peaks at a point of the run, where U*I/QHot is largest.
        ASSERT_GE(r.etaPeakIndex, 0);
        for (double eta : r.eta) EXPECT_LE(eta, r.eta[static_cast<std::size_t>(r.etaPeakIndex)]);
    }
}

TEST(BenchFigures, FlagsNameWhatIsWrongWithARun) {
    struct Case {
        const char* name;
        std::function<SweepRun()> run;
        std::string flags;
    };
    const std::vector<Case> cases = {
        {"clean", [] { return Sweep(Bench{}, Source::Gen, SweepLevels(10)); }, ""},
        {"unsettled point",
         [] {
             SweepRun run = Sweep(Bench{}, Source::Gen, SweepLevels(10));
             run.points[4].settled = false;
             return run;
         },
         "unsettled"},
        {"reversed wires",
         [] {
             SweepRun run = Sweep(Bench{}, Source::Gen, SweepLevels(10));
             for (auto& p : run.points) p.values.UGen = -p.values.UGen, p.values.IGen = -p.values.IGen;
             return run;
         },
         "reversed"},
        {"heat lost on the hot side",
         [] {
             SweepRun run = Sweep(Bench{}, Source::Gen, SweepLevels(10));
             for (auto& p : run.points) p.values.QHot *= 1.2f;
             return run;
         },
         "balance"},
        {"three points", [] { return Sweep(Bench{}, Source::Gen, SweepLevels(3)); }, "mpp-not-bracketed;few-points"},
        {"rising and unsettled",
         [] {
             SweepRun run = Sweep(RisingBench(), Source::Gen, SweepLevels(12));
             run.points[0].settled = false;
             return run;
         },
         "drift;unsettled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlagsText(AnalyzeRun(c.run())), c.flags);
    }
}

}  // namespace
}  // namespace kelvara::measure
