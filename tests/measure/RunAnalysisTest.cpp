// Every figure of AnalyzeRun against the parameters a synthetic module was built with.
#include "measure/RunAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "SyntheticRun.h"

namespace kelvara::measure {
namespace {

using synthetic::Currents;
using synthetic::Module;
using synthetic::Steady;
using synthetic::ToRun;
using synthetic::TruePoint;

// Holds the expected value of one figure, or its absence with a reason, plus the tolerance: |got −
// want| ≤ rel·|want| + abs.
struct Want {
    std::optional<double> value;
    std::string reason;
    double rel = 1e-5;
    double abs = 2e-6;
};
using Wants = std::map<std::string, Want>;

// Makes a present value with the default tolerances.
Want Is(double value) { return Want{value, {}}; }

// Lists the names and member pointers of the checked figures, so each case is compared figure by
// figure in a fixed order.
const std::vector<std::pair<std::string, Figure RunResults::*>> kFigures = {
    {"Uoc", &RunResults::Uoc},       {"R", &RunResults::R},
    {"Isc", &RunResults::Isc},       {"R2", &RunResults::R2},
    {"residualSd", &RunResults::residualSd},
    {"Pmax", &RunResults::Pmax},     {"IAtPmax", &RunResults::IAtPmax},
    {"PmaxMeasured", &RunResults::PmaxMeasured},
    {"dT", &RunResults::dT},         {"dTDrift", &RunResults::dTDrift},
    {"THot", &RunResults::THot},     {"TCold", &RunResults::TCold},
    {"S", &RunResults::S},           {"SCouple", &RunResults::SCouple},
    {"K", &RunResults::K},           {"KHot", &RunResults::KHot},
    {"ZT", &RunResults::ZT},         {"etaMpp", &RunResults::etaMpp},
    {"etaMax", &RunResults::etaMax},
};

// Everything one case expects: each figure, the index of the point with the best measured power
// (−1 when none is chosen), and each point's heat balance.
struct Expected {
    Wants figures;
    int mppIndex = -1;
    std::vector<double> balance;  // NaN where the point's readings are not finite
};

// What a correct analysis reports for points made by the generator equations from `m`, provided
// the run holds a point at I = 0 and any drift of dT is uncorrelated with the current (so that the
// least-squares line is the module's own line through the mean dT).
Expected Truth(const Module& m, const std::vector<TruePoint>& pts, int couples = 127) {
    // The sums below become means, because each term is divided by n as it is added.
    Expected e;
    const double n = static_cast<double>(pts.size());
    // The bounds start far outside any temperature, so the first point sets both.
    double hot = 0, cold = 0, amps = 0, volts = 0, minDT = 1e300, maxDT = -1e300;
    for (const auto& p : pts) {
        hot += p.hotC / n, cold += p.coldC / n, amps += p.amps / n, volts += p.volts / n;
        minDT = std::min(minDT, p.hotC - p.coldC), maxDT = std::max(maxDT, p.hotC - p.coldC);
    }
    // The mean dT equals the mean of the points' dTs, since the hot and cold means are taken over
    // the same points.
    const double dT = hot - cold, th = hot + kKelvinOffset, tc = cold + kKelvinOffset;
    const double s = m.seebeck, r = m.resistance, k = m.conductance;
    // Uoc and Isc come from the module's own line at the mean dT. The fit recovers them only when
    // the drift of dT does not follow the current.
    const double uoc = s * dT;
    double ssRes = 0, ssTot = 0, best = -1e300;
    std::size_t zero = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pts[i];
        // R2 and residualSd are measured against the module's line, not a fitted one. For
        // noise-free points the two lines coincide.
        ssRes += std::pow(p.volts - (uoc - r * p.amps), 2);
        ssTot += std::pow(p.volts - volts, 2);
        // The strict > keeps the first of equal powers. Because best starts at −1e300, even zero
        // or negative powers pick a point.
        if (p.volts * p.amps > best) best = p.volts * p.amps, e.mppIndex = static_cast<int>(i);
        // Keeps the last point with exactly zero current. With none, index 0 is used.
        if (p.amps == 0) zero = i;
        // The balance is hot heat minus cold heat minus electric power, so a heat leak in the
        // module shows up here.
        e.balance.push_back(p.qHot - p.qCold - p.volts * p.amps);
    }
    // ZT is taken at the mean absolute temperature of the two sides: S²·(Th + Tc)/2 / (R·K).
    const double zt = s * s * (th + tc) / 2 / (r * k);
    const double root = std::sqrt(1 + zt);
    // KHot divides the hot-side heat at open circuit by that point's own dT.
    const auto& z = pts[zero];
    const auto& mpp = pts[static_cast<std::size_t>(e.mppIndex)];
    // Pmax = Uoc²/(4R) at IAtPmax = Isc/2, the top of the power parabola of a straight line.
    // etaMpp is the best measured power over that point's hot heat, in percent.
    e.figures = {
        {"Uoc", Is(uoc)},
        {"R", Is(r)},
        {"Isc", Is(uoc / r)},
        {"R2", Is(1 - ssRes / ssTot)},
        {"residualSd", Is(std::sqrt(ssRes / (n - 2)))},
        {"Pmax", Is(uoc * uoc / (4 * r))},
        {"IAtPmax", Is(uoc / r / 2)},
        {"PmaxMeasured", Is(best)},
        {"dT", Is(dT)},
        {"dTDrift", Is(maxDT - minDT)},
        {"THot", Is(hot)},
        {"TCold", Is(cold)},
        {"S", Is(s)},
        {"SCouple", Is(s / couples)},
        {"K", Is(k)},
        {"KHot", Is(z.qHot / (z.hotC - z.coldC))},
        {"ZT", Is(zt)},
        {"etaMpp", Is(100 * best / mpp.qHot)},
        {"etaMax", Is(100 * dT / th * (root - 1) / (root + tc / th))},
    };
    return e;
}

// Marks the named figures absent with one shared reason, overriding what Truth computed for them.
void Absent(Expected& e, const std::vector<std::string>& names, const std::string& why) {
    for (const auto& name : names) e.figures[name] = Want{std::nullopt, why};
}

// The figures that come from the least-squares line.
const std::vector<std::string> kFit = {"Uoc", "R", "Isc", "R2", "residualSd", "Pmax", "IAtPmax"};

// The run and its expectation are kept as functions, so a case's points are made only when its
// test runs.
struct Case {
    std::string name;
    std::function<SweepRun()> run;
    std::function<Expected()> expected;
};

const Module kModule;
const std::vector<double> kTen = Currents(10, 1.8);

// The seed is fixed, so the run and its expectation both get identical noisy points on every call.
std::vector<TruePoint> Noisy(std::size_t count, double sigma) {
    std::mt19937 random(7240);
    std::normal_distribution<double> noise(0, sigma);
    auto pts = Steady(kModule, Currents(static_cast<int>(count), 1.8));
    for (auto& p : pts) p.volts += noise(random);
    return pts;
}

// THot rises by 2 K and falls back while the current steps up evenly: dT drifts without leaning
// the I-V line (a drift that does lean it is in BenchFiguresTest).
std::vector<TruePoint> Drifting() {
    const auto amps = Currents(11, 1.8);
    std::vector<TruePoint> pts;
    for (std::size_t i = 0; i < amps.size(); ++i) {
        // Traces a triangle over i = 0..10: the rise is 0 at i = 0, 2 K at i = 5 and 0 again at i
        // = 10. At i = 3 it is 2 × (1 − 0.4) = 1.2 K.
        const double rise = 2.0 * (1 - std::fabs(2.0 * static_cast<double>(i) / 10 - 1));
        pts.push_back(synthetic::Evaluate(kModule, amps[i], 100 + rise, 25));
    }
    return pts;
}

// Returns a copy of the points with one field of one point replaced by a non-finite value.
std::vector<TruePoint> WithNaN(std::vector<TruePoint> pts, std::size_t index, double TruePoint::*field,
                               double bad) {
    pts[index].*field = bad;
    return pts;
}

// Built once, and the instantiation below takes its values from this vector.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"ExactLine", [] { return ToRun(Steady(kModule, kTen)); }, [] { return Truth(kModule, Steady(kModule, kTen)); }},
        {"LoadSource", [] { return ToRun(Steady(kModule, kTen), Source::Load); },
         [] { return Truth(kModule, Steady(kModule, kTen)); }},
        {"HeatLeakShowsInBalance",
         [] { return ToRun(Steady(Module{.heatLeak = 0.5}, kTen)); },
         [] { return Truth(Module{.heatLeak = 0.5}, Steady(Module{.heatLeak = 0.5}, kTen)); }},
        {"OtherModuleAndTemperatures",
         [] { return ToRun(Steady(Module{0.02, 4.5, 0.35}, Currents(7, 0.3), 60, 40), Source::Gen, 31); },
         [] { return Truth(Module{0.02, 4.5, 0.35}, Steady(Module{0.02, 4.5, 0.35}, Currents(7, 0.3), 60, 40), 31); }},
        {"Noise", [] { return ToRun(Noisy(256, 0.002)); },
         [] {
             auto e = Truth(kModule, Noisy(256, 0.002));
             // The fitted line follows the noise, so the figures derived from it get 0.3 %
             // relative room.
             for (const char* name : {"Uoc", "R", "Isc", "Pmax", "IAtPmax", "S", "SCouple", "ZT", "etaMax"})
                 e.figures[name].rel = 3e-3;
             // Against the module's own line, which the fitted one can only beat by a little.
             e.figures["R2"].abs = 1e-6;
             // The scatter of 256 residuals varies by a few percent around the sigma put in.
             e.figures["residualSd"].rel = 0.05;
             EXPECT_NEAR(*e.figures["residualSd"].value, 0.002, 0.0003);  // the noise put in
             return e;
         }},
        {"TwoPoints", [] { return ToRun(Steady(kModule, {0, 1.0})); },
         [] {
             // With only two currents, the line is absent, and so are S, SCouple, ZT and etaMax,
             // which need it. K, KHot and etaMpp remain.
             auto e = Truth(kModule, Steady(kModule, {0, 1.0}));
             Absent(e, kFit, "fewer than three distinct currents");
             Absent(e, {"S", "SCouple", "ZT", "etaMax"}, "fewer than three distinct currents");
             return e;
         }},
        {"ThreePointsTwoCurrents", [] { return ToRun(Steady(kModule, {0, 1.0, 1.0})); },
         [] {
             // There are three points but only two distinct currents, and the distinct count is
             // the one that decides.
             auto e = Truth(kModule, Steady(kModule, {0, 1.0, 1.0}));
             Absent(e, kFit, "fewer than three distinct currents");
             Absent(e, {"S", "SCouple", "ZT", "etaMax"}, "fewer than three distinct currents");
             return e;
         }},
        {"ZeroDeltaT", [] { return ToRun(Steady(kModule, kTen, 25, 25)); },
         [] {
             // Hot and cold are both 25 C, so dT = 0 falls below the 1 K bound for S, K and
             // everything built on them.
             auto e = Truth(kModule, Steady(kModule, kTen, 25, 25));
             e.figures["R2"] = Is(1.0);  // U = -I*R, still a perfect line
             Absent(e, {"S", "SCouple", "K", "KHot", "ZT", "etaMax"}, "dT < 1 K");
             Absent(e, {"etaMpp"}, "QHot <= 0");  // the best point is open circuit: no power, no heat
             return e;
         }},
        {"DeltaTJustUnderOneKelvin", [] { return ToRun(Steady(kModule, kTen, 25.9, 25)); },
         [] {
             // A dT of 0.9 K is still refused, so the bound sits at 1 K itself.
             auto e = Truth(kModule, Steady(kModule, kTen, 25.9, 25));
             Absent(e, {"S", "SCouple", "K", "KHot", "ZT", "etaMax"}, "dT < 1 K");
             return e;
         }},
        {"DriftingDeltaT", [] { return ToRun(Drifting()); },
         [] {
             // Each point's own dT carries its voltage: the line fits them exactly.
             auto e = Truth(kModule, Drifting());
             e.figures["R2"] = Is(1.0);
             e.figures["residualSd"] = Is(0.0);
             return e;
         }},
        {"ResistanceNotPositive",
         [] {
             auto pts = Steady(kModule, kTen);
             // The voltage rises with current, so the fitted slope is +0.1 V/A and R comes out as
             // −0.1 Ω. Every figure that needs a positive R is then refused.
             for (auto& p : pts) p.volts = kModule.seebeck * 75 + 0.1 * p.amps;
             return ToRun(pts);
         },
         [] {
             auto pts = Steady(kModule, kTen);
             for (auto& p : pts) p.volts = kModule.seebeck * 75 + 0.1 * p.amps;
             // Truth still uses kModule, so its R2 and residual are replaced by those of the exact
             // line these points lie on.
             auto e = Truth(kModule, pts);
             e.figures["R2"] = Is(1.0);
             e.figures["residualSd"] = Is(0.0);
             Absent(e, {"R", "Isc", "Pmax", "IAtPmax", "ZT", "etaMax"}, "R <= 0");
             return e;
         }},
        {"ConductanceNotPositive", [] { return ToRun(Steady(Module{.conductance = -0.1}, kTen)); },
         [] {
             // A negative K refuses K, ZT and etaMax. KHot comes from the hot heat alone and
             // stays.
             auto e = Truth(Module{.conductance = -0.1}, Steady(Module{.conductance = -0.1}, kTen));
             Absent(e, {"K", "ZT", "etaMax"}, "K <= 0");
             return e;
         }},
        {"NoCoupleCount", [] { return ToRun(Steady(kModule, kTen), Source::Gen, 0); },
         [] {
             // A couple count of 0 removes only SCouple.
             auto e = Truth(kModule, Steady(kModule, kTen));
             Absent(e, {"SCouple"}, "no couple count");
             return e;
         }},
        {"NonFiniteVoltage",
         [] { return ToRun(WithNaN(Steady(kModule, kTen), 4, &TruePoint::volts, std::nan(""))); },
         [] {
             auto e = Truth(kModule, Steady(kModule, kTen));
             // One NaN voltage stops the fit and every figure that uses voltage, and no best point
             // is chosen. The temperatures and KHot stay.
             Absent(e, kFit, "non-finite input");
             Absent(e, {"PmaxMeasured", "S", "SCouple", "K", "KHot", "ZT", "etaMpp", "etaMax"}, "non-finite input");
             e.mppIndex = -1;
             e.balance[4] = std::nan("");
             return e;
         }},
        {"NonFiniteTemperature",
         [] {
             // An infinite hot temperature at point 7 removes every figure built on temperatures.
             // The line, the measured power, etaMpp and that point's balance stay.
             return ToRun(WithNaN(Steady(kModule, kTen), 7, &TruePoint::hotC, std::numeric_limits<double>::infinity()));
         },
         [] {
             auto e = Truth(kModule, Steady(kModule, kTen));
             Absent(e, {"dT", "dTDrift", "THot", "TCold", "S", "SCouple", "K", "KHot", "ZT", "etaMax"},
                    "non-finite input");
             return e;
         }},
        {"NonFiniteHeatFlow",
         [] { return ToRun(WithNaN(Steady(kModule, kTen), 0, &TruePoint::qCold, std::nan(""))); },
         [] {
             // A NaN cold heat at point 0 removes K and that point's balance. KHot uses only the
             // hot heat and stays.
             auto e = Truth(kModule, Steady(kModule, kTen));
             Absent(e, {"K", "ZT", "etaMax"}, "non-finite input");
             e.balance[0] = std::nan("");
             return e;
         }},
        {"NoPoints", [] { return SweepRun{}; },
         [] {
             // Expected's defaults give mppIndex −1 and no balances, which is what a run without
             // points must report.
             Expected e;
             for (const auto& [name, member] : kFigures) e.figures[name] = Want{std::nullopt, "no points"};
             return e;
         }},
    };
    return cases;
}

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AnalyzeRunCase : public ::testing::TestWithParam<Case> {};

// Each figure must match present for present within its tolerance, or absent for absent with its
// exact reason.
TEST_P(AnalyzeRunCase, EveryFigureMatchesTheModule) {
    const RunResults got = AnalyzeRun(GetParam().run());
    const Expected want = GetParam().expected();
    for (const auto& [name, member] : kFigures) {
        SCOPED_TRACE(name);
        const Figure& fig = got.*member;
        // A figure missing from the expectation fails instead of passing unchecked.
        ASSERT_TRUE(want.figures.count(name));
        const Want& w = want.figures.at(name);
        if (w.value) {
            ASSERT_TRUE(fig.has_value()) << "absent: " << fig.reason;
            EXPECT_NEAR(*fig.value, *w.value, w.rel * std::fabs(*w.value) + w.abs);
        } else {
            EXPECT_FALSE(fig.has_value()) << "value " << *fig.value;
            EXPECT_EQ(fig.reason, w.reason);
        }
    }
    EXPECT_EQ(got.mppIndex, want.mppIndex);
    // The run is built again here. Its builders are deterministic, so the count matches the
    // analysed run.
    EXPECT_EQ(got.points, static_cast<int>(GetParam().run().points.size()));
    ASSERT_EQ(got.balance.size(), want.balance.size());
    for (std::size_t i = 0; i < want.balance.size(); ++i) {
        // NaN compares unequal to everything, so NaN balances are checked with isnan.
        if (std::isnan(want.balance[i]))
            EXPECT_TRUE(std::isnan(got.balance[i])) << "point " << i;
        else
            EXPECT_NEAR(got.balance[i], want.balance[i], 3e-5) << "point " << i;
    }
}

// Names each instantiation after its case, so a failure names the case it came from.
INSTANTIATE_TEST_SUITE_P(Runs, AnalyzeRunCase, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(PointBalance, NothingForANonFiniteReading) {
    // A heat leak of 1.5 in the module shows up as this single point's balance.
    SweepPoint p = synthetic::ToPoint(synthetic::Evaluate(Module{.heatLeak = 1.5}, 0.5, 90, 30), 0, Source::Gen);
    ASSERT_TRUE(PointBalance(p, Source::Gen).has_value());
    EXPECT_NEAR(*PointBalance(p, Source::Gen), 1.5, 1e-5);
    // The reading is stored as a float, so a float infinity is used.
    p.values.QHot = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(PointBalance(p, Source::Gen).has_value());
}

TEST(Figure, NonFiniteValueBecomesAbsent) {
    EXPECT_FALSE(Figure::Of(std::nan("")).has_value());
    EXPECT_FALSE(Figure::Of(std::numeric_limits<double>::infinity()).has_value());
    // A finite negative value stays present as given.
    EXPECT_EQ(Figure::Of(-2.5).value, -2.5);
}

}  // namespace
}  // namespace kelvara::measure
