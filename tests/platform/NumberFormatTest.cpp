#include "platform/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using kelvara::FormatFixed;
using kelvara::FormatPattern;
using kelvara::PatternDecimals;

struct FixedCase {
    double value;
    int decimals;
    char separator;
    const char* expected;
};

class FormatFixedTest : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTest, PrintsExactlyTheDecimalsRounded) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(FormatFixed(c.value, c.decimals, c.separator), c.expected) << "value " << c.value;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kDoubleMax =
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895"
    "35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423045832"
    "36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368";

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFixedTest,
    testing::Values(
        // at least one integer digit, padding to the exact count
        FixedCase{0.0, 2, '.', "0.00"}, FixedCase{0.5, 1, '.', "0.5"}, FixedCase{12.0, 4, '.', "12.0000"},
        FixedCase{0.25, 3, '.', "0.250"}, FixedCase{123456.0, 0, '.', "123456"},
        // the separator is the caller's
        FixedCase{2.5, 2, ',', "2,50"}, FixedCase{-1234.5678, 3, ',', "-1234,568"},
        // rounding half away from zero on the decimal value, carries through the integer part
        FixedCase{0.125, 2, '.', "0.13"}, FixedCase{-0.125, 2, '.', "-0.13"}, FixedCase{0.25, 1, '.', "0.3"},
        FixedCase{1.005, 2, '.', "1.00"}, FixedCase{9.9996, 3, '.', "10.000"}, FixedCase{99.95, 1, '.', "100.0"},
        FixedCase{0.6, 0, '.', "1"}, FixedCase{0.4, 0, '.', "0"}, FixedCase{0.00049, 3, '.', "0.000"},
        FixedCase{0.0005, 3, '.', "0.001"}, FixedCase{0.09999, 4, '.', "0.1000"},
        // single-precision readouts print what the operator expects
        FixedCase{static_cast<double>(0.1f), 4, '.', "0.1000"},
        FixedCase{static_cast<double>(19.045986f), 4, '.', "19.0460"},
        // a negative value rounding to zero loses its sign, as does negative zero
        FixedCase{-0.004, 2, '.', "0.00"}, FixedCase{-0.0, 1, '.', "0.0"},
        // large and tiny magnitudes keep plain fixed notation
        FixedCase{1e20, 1, '.', "100000000000000000000.0"}, FixedCase{4294967295.0, 0, '.', "4294967295"},
        FixedCase{1e-300, 2, '.', "0.00"},
        // every digit is the value's own: the exact decimal expansion, not 18 digits and zeros
        FixedCase{static_cast<double>(std::numeric_limits<float>::max()), 2, '.',
                  "340282346638528859811704183484516925440.00"},
        FixedCase{1e23, 0, '.', "99999999999999991611392"},
        FixedCase{1234567890123456789.0, 1, ',', "1234567890123456768,0"},
        FixedCase{std::numeric_limits<double>::max(), 0, '.', kDoubleMax},
        FixedCase{std::numeric_limits<double>::denorm_min(), 17, '.', "0.00000000000000000"},
        FixedCase{0.1, 17, '.', "0.10000000000000001"},
        // rounding looks at the exact value: the double 1000.005 lies just below the half
        FixedCase{1000.005, 2, '.', "1000.00"}, FixedCase{static_cast<double>(1000.005f), 2, '.', "1000.01"},
        // non-finite values
        FixedCase{kInf, 2, '.', "INF"}, FixedCase{-kInf, 3, '.', "-INF"}, FixedCase{kNaN, 1, '.', "NAN"},
        FixedCase{-kNaN, 1, '.', "NAN"}));

TEST(FormatFixed, ClampsTheDecimalCount) {
    EXPECT_EQ(FormatFixed(1.5, -3, '.'), "2");
    EXPECT_EQ(FormatFixed(1.0, 40, '.'), "1." + std::string(17, '0'));
}

TEST(FormatFixed, DivisionByZeroPrintsAsInfinityOrNan) {
    volatile double zero = 0.0;
    EXPECT_EQ(FormatFixed(1.0 / zero, 2, '.'), "INF");
    EXPECT_EQ(FormatFixed(-1.0 / zero, 2, '.'), "-INF");
    EXPECT_EQ(FormatFixed(zero / zero, 2, '.'), "NAN");
}

TEST(PatternDecimals, AcceptsOnlyZeroPatterns) {
    EXPECT_EQ(PatternDecimals("0"), 0);
    EXPECT_EQ(PatternDecimals("0.0"), 1);
    EXPECT_EQ(PatternDecimals("0.00"), 2);
    EXPECT_EQ(PatternDecimals("0.000"), 3);
    EXPECT_EQ(PatternDecimals("0.0000"), 4);
    for (const char* bad : {"", ".", "0.", "00.0", "0,00", "0.0#", "#.00", "0.00 ", "x"})
        EXPECT_EQ(PatternDecimals(bad), -1) << '"' << bad << '"';
}

TEST(FormatPattern, UsesThePatternsDecimals) {
    EXPECT_EQ(FormatPattern(3.14159, "0.0", '.'), "3.1");
    EXPECT_EQ(FormatPattern(3.14159, "0.00", ','), "3,14");
    EXPECT_EQ(FormatPattern(3.14159, "0.000", '.'), "3.142");
    EXPECT_EQ(FormatPattern(3.14159, "0.0000", '.'), "3.1416");
    EXPECT_EQ(FormatPattern(-kInf, "0.00", '.'), "-INF");
    EXPECT_THROW(FormatPattern(1.0, "0.##", '.'), std::invalid_argument);
}

}  // namespace
