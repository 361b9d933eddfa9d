// The report's number texts and chart axes: what a reader sees of every figure.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "report/ChartAxis.h"
#include "report/ReportNumbers.h"

namespace kelvara::report {
namespace {

TEST(ExpandedText, RoundsUToTwoDigitsAndTheValueToItsPlace) {
    const struct {
        double value;
        std::optional<double> u;
        const char* text;
    } cases[] = {
        {1.589903, 0.003895693, "1.5899 ± 0.0078"},
        {5.080017, 0.005080227, "5.080 ± 0.010"},       // U 0.01016: its zero is a significant digit
        {1.23456, 0.0499, "1.23 ± 0.10"},               // U 0.0998 rounds up a decade: two digits, not three
        {-0.00001, 0.01, "0.000 ± 0.020"},              // never "-0"
        {-0.6353398, 0.01299813, "-0.635 ± 0.026"},
        {1234.4, 17, "1234 ± 34"},
        {12345, 170, "12350 ± 340"},                    // U from 100 on: the value is rounded to tens
        {4.000017e-4, 1e-6, "0.0004000 ± 0.0000020"},
        {3.5e-9, 1e-11, "(3.500 ± 0.020)e-9"},          // beyond nine decimals: one exponent for both
        {1.2345678, std::nullopt, "1.2346"},            // no uncertainty: five significant digits
        {1.2345678, 0.0, "1.2346"},
        {1.2345678, NAN, "1.2346"},
        {NAN, 0.1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandedText(c.value, c.u), c.text) << c.value;
}

TEST(FigureText, FiveSignificantDigitsWithoutNegativeZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"}, {-0.0, "0"}, {127, "127.00"}, {0.05079829, "0.050798"}, {6.235831e-07, "6.2358e-07"},
        {-0.000001, "-1.0000e-06"}, {12345678, "1.2346e+07"}, {INFINITY, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FigureText(c.value), c.text) << c.value;
}

TEST(ParseNumber, TakesOnlyWholeFiniteNumbers) {
    EXPECT_EQ(ParseNumber("1.5e-3"), 1.5e-3);
    EXPECT_EQ(ParseNumber("-2"), -2.0);
    for (const char* bad : {"", "1.5x", " 1", "nan", "inf", "GEN"}) EXPECT_FALSE(ParseNumber(bad)) << bad;
}

// Whatever the data, the axis takes it all in, ends on round ticks of 1, 2 or 5 times a power of
// ten, and is not wasteful (at most twice the intervals asked for).
TEST(NiceAxis, TakesInTheValuesOnRoundTicks) {
    const std::vector<std::vector<double>> cases = {
        {0, 0.82}, {1.55, 1.78}, {0.0504, 0.0512}, {-3.2, 7.9}, {40, 100}, {-120, -100}, {5}, {0}, {1e-7, 3e-7},
        {0, 2.03, NAN}, {12345, 12399},
    };
    for (const auto& values : cases) {
        const AxisRange axis = NiceAxis(values);
        const double mantissa = axis.step / std::pow(10.0, std::floor(std::log10(axis.step)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
            << axis.step;
        const double intervals = (axis.max - axis.min) / axis.step;
        EXPECT_NEAR(intervals, std::round(intervals), 1e-6);
        EXPECT_LE(intervals, 10.5) << values.front();
        EXPECT_GT(axis.max, axis.min);
        for (double v : values)
            if (std::isfinite(v)) {
                EXPECT_GE(v, axis.min - 1e-12) << v;
                EXPECT_LE(v, axis.max + 1e-12) << v;
            }
    }
}

TEST(NiceAxis, NothingToShowAndAHairBeyondATick) {
    const AxisRange empty = NiceAxis({NAN, INFINITY});
    EXPECT_EQ(empty.min, 0);
    EXPECT_EQ(empty.max, 1);
    // A current of -20 uA beside 0..0.8 A does not open a whole negative interval.
    const AxisRange current = NiceAxis({-2e-5, 0.8});
    EXPECT_EQ(current.min, 0);
    EXPECT_DOUBLE_EQ(current.max, 0.8);
    EXPECT_DOUBLE_EQ(current.step, 0.2);
    EXPECT_EQ(current.Ticks().size(), 5u);
}

TEST(TickLabel, AsManyDecimalsAsTheStepNeeds) {
    const struct {
        double value, step;
        const char* text;
    } cases[] = {
        {0.25, 0.05, "0.25"}, {0.2, 0.2, "0.2"}, {1500, 500, "1500"}, {0.0506, 0.0002, "0.0506"},
        {-1e-17, 0.2, "0.0"}, {-0.4, 0.2, "-0.4"}, {3, 1, "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(TickLabel(c.value, c.step), c.text) << c.value << " step " << c.step;
}

}  // namespace
}  // namespace kelvara::report
