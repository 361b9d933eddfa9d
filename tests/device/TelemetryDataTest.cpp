/*
 * Checks how a telemetry record turns one parsed line of doubles and a field mask into its stored
 * values. It covers the defaults the record starts from, which list entry lands in which field for
 * a given mask, and how too-short lists are ignored. It also covers how doubles are narrowed into
 * integer and float fields, and the derived powers, efficiencies and temperature difference
 * computed from them. Each test builds a fresh record and feeds lines through ApplyTelemetry,
 * sometimes changing calibration fields between calls to show when they take effect.
 */
#include "Advanced/Device/TelemetryData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Inputs that no integer field can hold, used by the integer table and by the float-range and
// zero-divisor checks.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Derived values are compared at six significant digits, so a last-bit difference in float
// arithmetic does not fail a check while a change in the formula does.
std::string SixDigits(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(v));
    return buffer;
}

// A full line with the given electrical values; everything else is a plain 1.
std::vector<double> FullLine(double qCold, double uGen, double uLoad, double iGen, double iLoad) {
    //        Time THot TCold QHot QCold  UGen  ULoad  IGen  ILoad  UInput Pid  Pid  SPHot SPCold Mask    Status
    return {1, 1, 1, 1, qCold, uGen, uLoad, iGen, iLoad, 1, 1, 0, 1, 1, 0x87FF, 0};
}

// A fresh record holds N of 127 and the two resistances, checked both by exact bit pattern and
// approximately, and zero in every other field.
TEST(TelemetryData, StartsFromItsDefaults) {
    const TTelemetryData t;
    EXPECT_EQ(t.N.load(), 127);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.RGen.load()), 0x3EA636EAu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.RLoad.load()), 0x3E9F8DB1u);
    EXPECT_FLOAT_EQ(t.RGen.load(), 0.324637711f);
    EXPECT_FLOAT_EQ(t.RLoad.load(), 0.311627895f);
    for (float v : {t.THot.load(), t.TCold.load(), t.QHot.load(), t.QCold.load(), t.UGen.load(), t.ULoad.load(),
                    t.IGen.load(), t.ILoad.load(), t.UInput.load(), t.TSetPointHot.load(), t.TSetPointCold.load(),
                    t.PowerGen.load(), t.PowerLoad.load(), t.EfficiencyGen.load(), t.EfficiencyLoad.load(),
                    t.Uout.load(), t.Uext.load(), t.DeltaTGen.load(), t.HotSensorFactor.load(),
                    t.ColdSensorFactor.load()})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(t.Time.load() + t.LoadLevel.load() + t.PidStatusHot.load() + t.PidStatusCold.load() +
                  t.DeviceStatus.load() + t.TelemetryMask.load(),
              0u);
}

// With every bit set the list has sixteen entries in this order: time, nine reals, the two
// regulator states, the two set points, the mask word and the device status.
TEST(TelemetryData, FullMaskPutsEveryValueInItsField) {
    TTelemetryData t;
    t.ApplyTelemetry({100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, kFullTelemetryMask);
    EXPECT_EQ(t.Time.load(), 100u);
    const float singles[] = {t.THot, t.TCold, t.QHot, t.QCold, t.UGen, t.ULoad, t.IGen, t.ILoad, t.UInput};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(singles[i], static_cast<float>(i + 1)) << "value " << i + 1;
    EXPECT_EQ(t.PidStatusHot.load(), 10);
    EXPECT_EQ(t.PidStatusCold.load(), 11);
    EXPECT_EQ(t.TSetPointHot.load(), 12.0f);
    EXPECT_EQ(t.TSetPointCold.load(), 13.0f);
    EXPECT_EQ(t.TelemetryMask.load(), 14);
    EXPECT_EQ(t.DeviceStatus.load(), 15);
}

// A partial mask takes only the entries for its set bits, in field order, plus time, mask word and
// status. Mask 0x0411 needs 7 entries, and mask 0x0200 needs 5 (time, both regulator states, mask,
// status). Fields whose bit is clear are reset to zero rather than kept from the line before.
TEST(TelemetryData, AClearBitZeroesItsFieldsAndShiftsTheRest) {
    TTelemetryData t;
    t.ApplyTelemetry({100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 12, 13, 14, 15}, kFullTelemetryMask);

    // UGen (0x0010), the set points (0x0400) and THot (0x0001) only.
    t.ApplyTelemetry({7, 20.5, 2.5, 30, 40, 0x0411, 3}, 0x0411);
    EXPECT_EQ(t.Time.load(), 7u);
    EXPECT_EQ(t.THot.load(), 20.5f);
    EXPECT_EQ(t.UGen.load(), 2.5f);
    EXPECT_EQ(t.TSetPointHot.load(), 30.0f);
    EXPECT_EQ(t.TSetPointCold.load(), 40.0f);
    EXPECT_EQ(t.TelemetryMask.load(), 0x0411);
    EXPECT_EQ(t.DeviceStatus.load(), 3);
    for (float v : {t.TCold.load(), t.QHot.load(), t.QCold.load(), t.ULoad.load(), t.IGen.load(), t.ILoad.load(),
                    t.UInput.load()})
        EXPECT_EQ(v, 0.0f) << "a field whose bit is clear is 0, not its previous value";
    EXPECT_EQ(t.PidStatusHot.load(), 0);
    EXPECT_EQ(t.PidStatusCold.load(), 0);

    // The regulator pair alone, then the words.
    t.ApplyTelemetry({8, 1, 0, 0x0200, 0}, 0x0200);
    EXPECT_EQ(t.PidStatusHot.load(), 1);
    EXPECT_EQ(t.PidStatusCold.load(), 0);
    EXPECT_EQ(t.TSetPointHot.load(), 0.0f);
    EXPECT_EQ(t.THot.load(), 0.0f);
    EXPECT_EQ(t.TelemetryMask.load(), 0x0200);
}

// A list with fewer entries than its mask calls for is dropped whole. Fifteen entries for the full
// mask, no entries, and two for mask 0 (which still needs time, mask word and status) all leave
// the first line's values in place.
TEST(TelemetryData, AListShorterThanTheMaskNeedsChangesNothing) {
    TTelemetryData t;
    t.ApplyTelemetry({100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, kFullTelemetryMask);
    t.ApplyTelemetry({200, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, kFullTelemetryMask);  // fifteen
    t.ApplyTelemetry({}, 0);
    t.ApplyTelemetry({300, 1}, 0);
    EXPECT_EQ(t.Time.load(), 100u);
    EXPECT_EQ(t.THot.load(), 1.0f);
    EXPECT_EQ(t.DeviceStatus.load(), 15);
}

// Integers truncate toward zero and keep the low bits of their field; values with no integer part
// to keep (NaN, infinities, beyond 64 bits) give 0.
struct IntegerCase {
    // Expected results for one input double written to the 32-bit time, the 8-bit regulator states
    // and the 16-bit mask word and status.
    double value;
    std::uint32_t time;
    std::uint8_t pid;
    std::uint16_t word;
};

class IntegerFieldTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFieldTest, TruncatesAndKeepsTheLowBits) {
    const IntegerCase& c = GetParam();
    TTelemetryData t;
    t.ApplyTelemetry({c.value, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.value, c.value, 0, 0, c.value, c.value},
                     kFullTelemetryMask);
    EXPECT_EQ(t.Time.load(), c.time) << c.value;
    EXPECT_EQ(t.PidStatusHot.load(), c.pid) << c.value;
    EXPECT_EQ(t.PidStatusCold.load(), c.pid) << c.value;
    EXPECT_EQ(t.TelemetryMask.load(), c.word) << c.value;
    EXPECT_EQ(t.DeviceStatus.load(), c.word) << c.value;
}

// -3.9 truncates to -3, whose low 32 bits are 0xFFFFFFFD and low 8 are 0xFD. 0x1p62 + 0x1p40 +
// 0x3000 still fits in 64 bits, so each field keeps its low bits, giving 0x3000 and a zero byte.
// 1e300 is past 64 bits and gives 0 everywhere.
INSTANTIATE_TEST_SUITE_P(Table, IntegerFieldTest,
                         testing::Values(IntegerCase{3.9, 3, 3, 3}, IntegerCase{255.99, 255, 255, 255},
                                         IntegerCase{257, 257, 1, 257}, IntegerCase{0x18765, 0x18765, 0x65, 0x8765},
                                         IntegerCase{4294967295.0, 0xFFFFFFFF, 0xFF, 0xFFFF},
                                         IntegerCase{4294967296.0 + 5, 5, 5, 5}, IntegerCase{-0.9, 0, 0, 0},
                                         IntegerCase{-1, 0xFFFFFFFF, 0xFF, 0xFFFF},
                                         IntegerCase{-3.9, 0xFFFFFFFD, 0xFD, 0xFFFD},
                                         IntegerCase{0x1p52 + 5, 5, 5, 5},
                                         IntegerCase{0x1p62 + 0x1p40 + 0x3000, 0x3000, 0, 0x3000}, IntegerCase{1e300, 0, 0, 0},
                                         IntegerCase{-1e300, 0, 0, 0}, IntegerCase{kInf, 0, 0, 0},
                                         IntegerCase{-kInf, 0, 0, 0}, IntegerCase{kNaN, 0, 0, 0}));

// Reals are narrowed to float: out-of-range magnitudes become signed infinities, NaN stays NaN,
// the largest float survives exactly and 1e-50 underflows to zero.
TEST(TelemetryData, RealsBeyondSinglePrecisionBecomeInfinities) {
    TTelemetryData t;
    t.ApplyTelemetry({1, 1e300, -1e300, kNaN, 3.4028235e38, 1e-50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kFullTelemetryMask);
    EXPECT_EQ(t.THot.load(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(t.TCold.load(), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(t.QHot.load()));
    EXPECT_EQ(t.QCold.load(), std::numeric_limits<float>::max());
    EXPECT_EQ(t.UGen.load(), 0.0f);
}

// The expected figures match these sums with the default resistances: Uout = 1 - 0.1 * 0.3246 =
// 0.967536, Uext = 0.5 - 0.2 * 0.3116 = 0.437674, PowerGen = 0.967536 * 0.1 and PowerLoad = 0.5 *
// 0.2. Further, EfficiencyGen = 100 * 1 * 0.1 / 2, EfficiencyLoad = 100 * 0.1 / 0.0967536 and
// DeltaTGen = 0.967536 / (127 * 0.0004).
TEST(TelemetryData, DerivedValuesOfTheWorkedExample) {
    TTelemetryData t;
    t.ApplyTelemetry(FullLine(/*qCold*/ 2.0, /*uGen*/ 1.0, /*uLoad*/ 0.5, /*iGen*/ 0.1, /*iLoad*/ 0.2),
                     kFullTelemetryMask);
    EXPECT_EQ(SixDigits(t.EfficiencyGen), "5");
    EXPECT_EQ(SixDigits(t.Uout), "0.967536");
    EXPECT_EQ(SixDigits(t.Uext), "0.437674");
    EXPECT_EQ(SixDigits(t.EfficiencyLoad), "103.355");
    EXPECT_EQ(SixDigits(t.PowerGen), "0.0967536");
    EXPECT_EQ(SixDigits(t.PowerLoad), "0.1");
    EXPECT_EQ(SixDigits(t.DeltaTGen), "19.046");  // 19.0460
}

// Flipping the signs of QCold and ULoad leaves both percentages as before while PowerLoad turns
// negative, so the percentages are taken as magnitudes and the powers are not.
TEST(TelemetryData, PercentagesAreAbsolute) {
    TTelemetryData t;
    t.ApplyTelemetry(FullLine(-2.0, 1.0, -0.5, 0.1, 0.2), kFullTelemetryMask);
    EXPECT_EQ(SixDigits(t.EfficiencyGen), "5");
    EXPECT_EQ(SixDigits(t.EfficiencyLoad), "103.355");
    EXPECT_EQ(SixDigits(t.PowerLoad), "-0.1");
}

// Changing RGen and N between lines alters nothing already stored; the next ApplyTelemetry
// recomputes with them, so Uout becomes the bare UGen of 1.
TEST(TelemetryData, CalibrationChangesShowFromTheNextLine) {
    TTelemetryData t;
    const auto line = FullLine(2.0, 1.0, 0.5, 0.1, 0.2);
    t.ApplyTelemetry(line, kFullTelemetryMask);
    t.RGen = 0.0f;
    t.N = 254;
    EXPECT_EQ(SixDigits(t.Uout), "0.967536");
    t.ApplyTelemetry(line, kFullTelemetryMask);
    EXPECT_EQ(SixDigits(t.Uout), "1");
    EXPECT_EQ(SixDigits(t.DeltaTGen), "9.84252");  // 1 / (254 * 0.0004)
}

// Division by zero follows float rules. A zero QCold or a zero PowerGen gives infinity, an
// all-zero line gives 0/0 and so NaN, and N of 0 makes the DeltaTGen divisor zero.
TEST(TelemetryData, ZeroDivisorsGiveInfinityOrNan) {
    TTelemetryData t;
    t.ApplyTelemetry(FullLine(/*qCold*/ 0.0, 1.0, 0.5, 0.1, 0.2), kFullTelemetryMask);
    EXPECT_TRUE(std::isinf(t.EfficiencyGen.load()));

    t.ApplyTelemetry(FullLine(2.0, 1.0, 0.5, /*iGen*/ 0.0, 0.2), kFullTelemetryMask);
    EXPECT_TRUE(std::isinf(t.EfficiencyLoad.load()));
    EXPECT_EQ(t.PowerGen.load(), 0.0f);

    t.ApplyTelemetry(FullLine(0.0, 0.0, 0.0, 0.0, 0.0), kFullTelemetryMask);  // an idle bench
    EXPECT_TRUE(std::isnan(t.EfficiencyGen.load()));
    EXPECT_TRUE(std::isnan(t.EfficiencyLoad.load()));
    EXPECT_EQ(t.Uout.load(), 0.0f);

    t.N = 0;
    t.ApplyTelemetry(FullLine(2.0, 1.0, 0.5, 0.1, 0.2), kFullTelemetryMask);
    EXPECT_EQ(t.DeltaTGen.load(), std::numeric_limits<float>::infinity());
}

// N of -1 is used as 4294967295, so DeltaTGen comes out tiny and positive instead of negative.
TEST(TelemetryData, NegativeNIsReadAsUnsigned) {
    TTelemetryData t;
    t.N = -1;
    t.ApplyTelemetry(FullLine(2.0, 1.0, 0.5, 0.1, 0.2), kFullTelemetryMask);
    EXPECT_GT(t.DeltaTGen.load(), 0.0f);
    EXPECT_EQ(SixDigits(t.DeltaTGen), "5.6318e-07");  // 0.967536 / (4294967295 * 0.0004)
}

}  // namespace
