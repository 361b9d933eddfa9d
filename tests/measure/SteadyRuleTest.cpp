// When the bench counts as steady: coverage of the window, the two drift limits, which samples
// are still in the window.
#include "measure/SteadyRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

namespace kelvara::measure {
namespace {

// Samples every 0.1 s from t = 0 up to and including `until`, dT and U given by functions of time.
std::vector<SteadySample> Every100ms(double until, std::function<double(double)> dT,
                                     std::function<double(double)> volts) {
    std::vector<SteadySample> samples;
    for (int i = 0; i * 0.1 <= until + 1e-9; ++i) {
        const double t = i * 0.1;
        samples.push_back({t, dT(t), volts(t)});
    }
    return samples;
}

double Flat75(double) { return 75.0; }
double Flat2V(double) { return 2.0; }

struct Case {
    std::string name;
    double window;
    std::vector<SteadySample> samples;
    bool steady;
    double dTDrift;
    double uDriftPct;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"FlatAndCovered", 3, Every100ms(3.0, Flat75, Flat2V), true, 0, 0},
        {"FlatButWindowNotYetCovered", 3, Every100ms(2.9, Flat75, Flat2V), false, 0, 0},
        {"WindowRaisedToTwoSeconds", 0.5, Every100ms(1.9, Flat75, Flat2V), false, 0, 0},
        {"RaisedWindowCovered", 0.5, Every100ms(2.0, Flat75, Flat2V), true, 0, 0},
        {"TemperatureJustSteady", 2, Every100ms(2.0, [](double t) { return 75 + 0.045 * t; }, Flat2V), true, 0.09, 0},
        {"TemperatureDriftsTooMuch", 2, Every100ms(2.0, [](double t) { return 75 + 0.055 * t; }, Flat2V), false,
         0.11, 0},
        // 2 V, mean 2.0045 V over the window: 0.009 V is 0.449 %, 0.011 V 0.548 %.
        {"VoltageJustSteady", 2, Every100ms(2.0, Flat75, [](double t) { return 2 + 0.0045 * t; }), true,
         0, 100 * 0.009 / 2.0045},
        {"VoltageDriftsTooMuch", 2, Every100ms(2.0, Flat75, [](double t) { return 2 + 0.0055 * t; }), false,
         0, 100 * 0.011 / 2.0055},
        // A large step long ago has left the window; only the last two seconds and the one sample
        // before them count.
        {"OldSamplesDropped", 2,
         Every100ms(10.0, [](double t) { return t < 5 ? 60.0 : 75.0; }, [](double t) { return t < 5 ? 1.0 : 2.0; }),
         true, 0, 0},
        {"StepStillInWindow", 2,
         Every100ms(6.0, [](double t) { return t < 5 ? 60.0 : 75.0; }, Flat2V), false, 15, 0},
        // Near zero volts the drift is measured against kSteadyVoltsFloor: 0.3 mV of noise on 0 V
        // is 0.3 % of 0.1 V.
        {"ZeroVoltage", 2, Every100ms(2.0, Flat75, [](double) { return 0.0; }), true, 0, 0},
        {"ZeroVoltageWithLastDigitNoise", 2,
         Every100ms(2.0, Flat75, [](double t) { return std::fmod(t * 10 + 0.5, 2.0) < 1 ? 0.0003 : 0.0; }), true, 0,
         0.3},
        {"NegativeVoltageMagnitude", 2, Every100ms(2.0, Flat75, [](double t) { return -2 - 0.0055 * t; }), false, 0,
         100 * 0.011 / 2.0055},
        {"NonFiniteReadingInWindow", 2,
         Every100ms(2.0, [](double t) { return std::fabs(t - 1.0) < 0.01 ? NAN : 75.0; }, Flat2V), false, 0, 0},
        {"NoSamples", 2, {}, false, 0, 0},
    };
    return cases;
}

class SteadyRuleCase : public ::testing::TestWithParam<Case> {};

TEST_P(SteadyRuleCase, Verdict) {
    const Case& c = GetParam();
    SteadyRule rule(c.window);
    for (const auto& s : c.samples) rule.Add(s);
    const SteadyVerdict v = rule.Verdict();
    EXPECT_EQ(v.steady, c.steady);
    EXPECT_NEAR(v.dTDrift, c.dTDrift, 1e-9);
    EXPECT_NEAR(v.uDriftPct, c.uDriftPct, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Samples, SteadyRuleCase, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(SteadyRule, ResetAndAClockThatJumpsBackStartTheWindowAfresh) {
    SteadyRule rule(2);
    for (const auto& s : Every100ms(3.0, Flat75, Flat2V)) rule.Add(s);
    ASSERT_TRUE(rule.Verdict().steady);
    rule.Reset();
    EXPECT_FALSE(rule.Verdict().steady);

    for (const auto& s : Every100ms(3.0, Flat75, Flat2V)) rule.Add(s);
    ASSERT_TRUE(rule.Verdict().steady);
    rule.Add({1.0, 75.0, 2.0});  // earlier than the last sample
    EXPECT_FALSE(rule.Verdict().steady);
    for (int i = 1; i <= 20; ++i) rule.Add({1.0 + i * 0.1, 75.0, 2.0});
    EXPECT_TRUE(rule.Verdict().steady);
}

// The window's extremes are kept incrementally; over a long irregular run they must agree at every
// sample with a plain scan of the samples the window holds (the last one at or before its start
// and all after it).
TEST(SteadyRule, DriftsAgreeWithAPlainScanAtEverySample) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> gap(0.01, 0.4), jitter(-0.03, 0.03);
    std::vector<SteadySample> all;
    SteadyRule rule(3);
    double t = 0, dT = 70, volts = 1.5;
    int steadyVerdicts = 0;
    for (int i = 0; i < 3000; ++i) {
        t += gap(random);
        dT += jitter(random);
        volts += jitter(random) / 10;
        all.push_back({t, dT, i % 997 == 500 ? NAN : volts});
        rule.Add(all.back());

        std::size_t first = all.size() - 1;
        while (first > 0 && all[first].seconds > t - 3) --first;
        double minDT = INFINITY, maxDT = -INFINITY, minU = INFINITY, maxU = -INFINITY, sum = 0;
        int finite = 0;
        bool anyNaN = false;
        for (std::size_t k = first; k < all.size(); ++k) {
            if (std::isnan(all[k].volts)) {
                anyNaN = true;
                continue;
            }
            minDT = std::min(minDT, all[k].dT), maxDT = std::max(maxDT, all[k].dT);
            minU = std::min(minU, all[k].volts), maxU = std::max(maxU, all[k].volts);
            sum += std::fabs(all[k].volts), ++finite;
        }
        const SteadyVerdict v = rule.Verdict();
        ASSERT_NEAR(v.dTDrift, maxDT - minDT, 1e-9) << "sample " << i;
        ASSERT_NEAR(v.uDriftPct, 100 * (maxU - minU) / std::max(sum / finite, kSteadyVoltsFloor), 1e-9)
            << "sample " << i;
        const bool steady = !anyNaN && t - all[first].seconds >= 3 && maxDT - minDT < kSteadyDeltaTK &&
                            v.uDriftPct < kSteadyVoltsPct;
        ASSERT_EQ(v.steady, steady) << "sample " << i;
        steadyVerdicts += steady;
    }
    // Both answers were exercised.
    EXPECT_GT(steadyVerdicts, 100) << steadyVerdicts;
    EXPECT_LT(steadyVerdicts, 2900) << steadyVerdicts;
}

}  // namespace
}  // namespace kelvara::measure
