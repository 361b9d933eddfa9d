// When the bench counts as steady: synthetic telemetry with a known truth (steady, drifting,
// settling late; sensor noise as the simulator makes it at noise 3), fed line by line at ten lines
// a second; and the least-squares rate the rule rests on, against a plain fit.
#include "measure/SteadyRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "measure/RateFit.h"

namespace kelvara::measure {
namespace {

constexpr double kLine = 0.1;  // s between telemetry lines
// The simulator's noise 3: 0.06 K on each block's sensor, 0.9 mV on the voltage.
constexpr double kSensorSigmaK = 0.06;
constexpr double kVoltsSigma = 0.0009;

struct Series {
    std::function<double(double)> dT;     // truth, by seconds since the window's start
    std::function<double(double)> volts;
    double noise = 0;                     // 1: the simulator's noise 3
};

// Seconds until the rule first holds, or none within `until`.
std::optional<double> SecondsToSteady(const SteadyLimits& limits, const Series& s, unsigned seed, double until) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal;
    SteadyRule rule(limits);
    for (int i = 0; i * kLine <= until; ++i) {
        const double t = i * kLine;
        const double dT = s.dT(t) + s.noise * kSensorSigmaK * (normal(random) - normal(random));
        const double volts = s.volts(t) + s.noise * kVoltsSigma * normal(random);
        rule.Add({t, dT, volts});
        if (rule.Verdict().steady) return t;
    }
    return std::nullopt;
}

std::function<double(double)> Flat(double value) {
    return [value](double) { return value; };
}
std::function<double(double)> Ramp(double value, double perMinute) {
    return [=](double t) { return value + perMinute * t / 60; };
}

TEST(SteadyRule, ShownSteadyOnlyWhenTheRateIsShownSmall) {
    struct Case {
        std::string what;
        SteadyLimits limits;
        Series series;
        std::optional<double> earliest, latest;  // when it first holds; none: never within 600 s
    };
    const SteadyLimits tenSeconds{0.1, 10};
    const std::vector<Case> cases = {
        {"exact and steady: holds once the window is covered", tenSeconds, {Flat(75), Flat(2), 0}, 10, 10},
        {"least window raised to 2 s", {0.1, 0.5}, {Flat(75), Flat(2), 0}, 2, 2},
        {"dT drifting just below the limit", tenSeconds, {Ramp(75, 0.09), Flat(2), 0}, 10, 10},
        {"dT drifting just above the limit", tenSeconds, {Ramp(75, 0.11), Flat(2), 0}, std::nullopt, std::nullopt},
        {"the drift that passed the old gate", tenSeconds, {Ramp(75, 1.6), Flat(2), 0}, std::nullopt, std::nullopt},
        {"a looser limit lets it pass", {2.0, 10}, {Ramp(75, 1.6), Flat(2), 0}, 10, 10},
        // 0.2 %/min of 2 V is 4 mV/min.
        {"U drifting 3 mV/min", tenSeconds, {Flat(75), Ramp(2, 0.003), 0}, 10, 10},
        {"U drifting 5 mV/min", tenSeconds, {Flat(75), Ramp(2, 0.005), 0}, std::nullopt, std::nullopt},
        // Near 0 V the limit is 1 mV/min.
        {"U near zero drifting 0.8 mV/min", tenSeconds, {Flat(75), Ramp(0, 0.0008), 0}, 10, 10},
        {"U near zero drifting 1.5 mV/min", tenSeconds, {Flat(75), Ramp(0, 0.0015), 0}, std::nullopt, std::nullopt},
        // A bench still settling (tau 20 s, 3 K to go) when the window starts: the later windows
        // pass once the approach has slowed below the limit, long before the whole one would.
        {"settling late", tenSeconds, {[](double t) { return 75 - 3 * std::exp(-t / 20); }, Flat(2), 0}, 60, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> at = SecondsToSteady(c.limits, c.series, 1, 600);
        ASSERT_EQ(at.has_value(), c.earliest.has_value()) << (at ? *at : -1);
        if (!at) continue;
        EXPECT_GE(*at, *c.earliest - 1e-9);
        EXPECT_LE(*at, *c.latest + 1e-9);
    }
}

// The two faults of the old range rule, over many noisy benches: sensor noise kept every
// point unsettled, and a 1.6 K/min drift was admitted.
TEST(SteadyRule, NoiseNeedsALongerWindowButADriftNeverPasses) {
    const SteadyLimits limits{kDefaultMaxRateKPerMin, 10};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const std::optional<double> steady = SecondsToSteady(limits, {Flat(75), Flat(1.9), 1}, seed, 300);
        ASSERT_TRUE(steady.has_value()) << "a steady bench with noise settles";
        EXPECT_GT(*steady, 10.0) << "noise needs more than the least window to show the rate small";
        EXPECT_FALSE(SecondsToSteady(limits, {Ramp(75, 1.6), Flat(1.9), 1}, seed, 600).has_value())
            << "a 1.6 K/min drift is never steady";
        EXPECT_FALSE(SecondsToSteady(limits, {Ramp(75, -0.4), Flat(1.9), 1}, seed, 600).has_value())
            << "nor a 0.4 K/min cooling";
    }
}

TEST(SteadyRule, AnUnmeasurableReadingOrAClockThatJumpsBackStartsTheWindowAfresh) {
    for (const SteadySample& bad : {SteadySample{20.0, NAN, 2.0}, SteadySample{20.0, 75.0, INFINITY},
                                    SteadySample{5.0, 75.0, 2.0}}) {
        SteadyRule rule({0.1, 4});
        for (int i = 0; i <= 100; ++i) rule.Add({i * kLine + 10, 75, 2});
        ASSERT_TRUE(rule.Verdict().steady);
        rule.Add(bad);
        EXPECT_FALSE(rule.Verdict().steady);
        const double from = bad.seconds + kLine;
        for (int i = 0; i < 39; ++i) rule.Add({from + i * kLine, 75, 2});
        EXPECT_FALSE(rule.Verdict().steady) << "the new window is not yet 4 s long";
        rule.Add({from + 40 * kLine, 75, 2});
        EXPECT_TRUE(rule.Verdict().steady);
    }
}

TEST(SteadyRule, ReportsTheRatesItJudged) {
    SteadyRule rule({0.1, 10});
    for (int i = 0; i <= 100; ++i) rule.Add({i * kLine, 75 + 0.5 * i * kLine / 60, 2 + 0.006 * i * kLine / 60});
    const SteadyVerdict v = rule.Verdict();
    EXPECT_FALSE(v.steady);
    EXPECT_TRUE(v.covered);
    EXPECT_EQ(v.samples, 101);
    EXPECT_NEAR(v.spanSeconds, 10, 1e-9);
    EXPECT_NEAR(v.dTRate, 0.5, 1e-9);
    EXPECT_NEAR(v.dTRateError, 0, 1e-6);
    EXPECT_NEAR(v.uRate, 0.006, 1e-9);
    EXPECT_NEAR(v.uLimit, 0.002 * 2.0005, 1e-9);  // of the mean U over the window
    EXPECT_NEAR(v.uRatePct, 100 * 0.006 / 2.0005, 1e-9);
}

TEST(SteadyRule, DefaultWindowIsThreeTimeConstantsOrThirtySeconds) {
    const struct {
        double tau, window;
    } cases[] = {{0, 30}, {-1, 30}, {NAN, 30}, {0.3, 2}, {10, 30}, {60, 180}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DefaultSteadyWindow(c.tau), c.window) << c.tau;
}

// The running fit agrees with a plain two-pass least-squares fit, far from the time origin too.
TEST(RateFit, AgreesWithAPlainFit) {
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal(0, 0.05);
    for (const double origin : {0.0, 1e5}) {
        RateFit fit;
        std::vector<double> ts, xs;
        for (int i = 0; i < 500; ++i) {
            const double t = origin + i * 0.37;
            ts.push_back(t);
            xs.push_back(80 - 0.02 * (t - origin) + normal(random));
            fit.Add(t, xs.back());
        }
        double mt = 0, mx = 0;
        for (std::size_t i = 0; i < ts.size(); ++i) mt += ts[i], mx += xs[i];
        mt /= ts.size(), mx /= xs.size();
        double stt = 0, stx = 0;
        for (std::size_t i = 0; i < ts.size(); ++i) stt += (ts[i] - mt) * (ts[i] - mt), stx += (ts[i] - mt) * (xs[i] - mx);
        const double slope = stx / stt;
        double rss = 0;
        for (std::size_t i = 0; i < ts.size(); ++i) {
            const double r = xs[i] - mx - slope * (ts[i] - mt);
            rss += r * r;
        }
        ASSERT_TRUE(fit.Rate() && fit.RateError());
        EXPECT_NEAR(*fit.Rate(), slope, 1e-9);
        EXPECT_NEAR(*fit.RateError(), std::sqrt(rss / (ts.size() - 2) / stt), 1e-9);
        EXPECT_NEAR(fit.Mean(), mx, 1e-9);
    }
    RateFit two;
    two.Add(1, 5);
    two.Add(1, 6);
    EXPECT_FALSE(two.Rate()) << "no rate from one instant";
    two.Add(2, 7);
    EXPECT_TRUE(two.Rate());
    EXPECT_TRUE(two.RateError());
}

}  // namespace
}  // namespace kelvara::measure
