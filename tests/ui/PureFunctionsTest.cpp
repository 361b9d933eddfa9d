// The console's pure rules: error texts, readout texts and visibilities, command texts, number
// reading, and the system locale lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/BoardRefusal.h"
#include "ui/CommandTexts.h"
#include "ui/EntryCheck.h"
#include "ui/ErrorCodes.h"
#include "ui/LocaleFormat.h"
#include "ui/Readouts.h"
#include "ui/SetpointRange.h"
#include "ui/recording/IncompleteRun.h"

namespace {

// NaN makes every ordered comparison false, so each threshold test fed kNaN fails whichever way it
// is written; kInf passes any "greater than" test and fails any "less than" test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each line is annotated with the error-seen flag set and "16" as the extra text. "8" and "08"
// both match unknown command, which alone appends a newline and the extra text. "03" is not read
// as 01 plus 02. The first "ERROR-" counts even without a leading "<". A line with no error comes
// back unchanged.
TEST(ErrorCodes, EveryCodeOfTheTableAndTheRest) {
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"<ERROR-01", "<ERROR-01 (buffer overflow when entering the command)"},
        {"<ERROR-02", "<ERROR-02 (timeout when entering the command)"},
        {"<ERROR-04", "<ERROR-04 (access denied)"},
        {"<ERROR-08", "<ERROR-08 (unknown command)\n16"},
        {"<ERROR-8", "<ERROR-8 (unknown command)\n16"},   // one digit at the end of the line
        {"<ERROR-10", "<ERROR-10 (error reading EEPROM)"},
        {"<ERROR-20", "<ERROR-20 (Receive buffer overflow)"},
        {"<ERROR-80", "<ERROR-80 (input voltage error)"},
        {"<ERROR-1F", "<ERROR-1F (unknown error!!!)"},
        {"<ERROR-1f", "<ERROR-1f (unknown error!!!)"},
        {"<ERROR-03", "<ERROR-03 (unknown error!!!)"},   // codes are single values, not flags
        {"<ERROR-00", "<ERROR-00 (unknown error!!!)"},
        {"<ERROR-", "<ERROR- (unknown error!!!)"},
        {"<ERROR-ZZ", "<ERROR-ZZ (unknown error!!!)"},
        {"<ERROR-0x", "<ERROR-0x (unknown error!!!)"},
        {"xERROR-04 and ERROR-10", "xERROR-04 and ERROR-10 (access denied)"},   // the first one counts
        {"<16 1", "<16 1"},
    };
    // The received line is streamed into the failure message so that a failing case names its
    // input.
    for (const Case& c : cases) {
        EXPECT_EQ(AnnotateReceivedLine(c.line, true, "16"), c.shown) << c.line;
    }
}

// With the flag false even a listed code comes back bare, so the table text depends on that flag
// and not only on the line.
TEST(ErrorCodes, NoTextBeforeTheReaderHasSeenAnErrorAnswer) {
    EXPECT_EQ(AnnotateReceivedLine("<ERROR-08", false, "16"), "<ERROR-08");
}

// A status is built only for an error line with the flag set; otherwise the result is nullopt.
// Reasons reuse the table's words. An unlisted code is named as "unknown error" with its code, and
// an empty code is shown as "00".
TEST(BoardRefusal, TheStatusNamesTheCommandAndTheReason) {
    const struct {
        const char* line;
        bool errorSeen;
        std::optional<std::string> status;
    } cases[] = {
        {"<ERROR-04", true, "The board refused \"30 1 , 95\": access denied"},
        {"<ERROR-08", true, "The board refused \"30 1 , 95\": unknown command"},
        {"<ERROR-80", true, "The board refused \"30 1 , 95\": input voltage error"},
        {"<ERROR-1F", true, "The board refused \"30 1 , 95\": unknown error 1F"},
        {"<ERROR-", true, "The board refused \"30 1 , 95\": unknown error 00"},
        {"<ERROR-04", false, std::nullopt},   // the reader has met no error answer: a line like any other
        {"<16 1", true, std::nullopt},
        {"{ 1\t2 }", true, std::nullopt},
    };
    // The third argument is the command the board answered, quoted verbatim in the status.
    for (const auto& c : cases) EXPECT_EQ(RefusalStatus(c.line, c.errorSeen, "30 1 , 95"), c.status) << c.line;
}

// The typed text is shown trimmed: " abc " appears as "abc". An empty entry gets its own wording.
// The range and the value kept are appended either way.
TEST(EntryCheck, TheRefusalNamesTheFieldTheTextAndTheRange) {
    const struct {
        const char* typed;
        int kept;
        const char* message;
    } cases[] = {
        {"300", 10, "Number of Points: \"300\" refused, a whole number from 2 to 20 is needed; 10 kept"},
        {" abc ", 7, "Number of Points: \"abc\" refused, a whole number from 2 to 20 is needed; 7 kept"},
        {"", 10, "Number of Points: an empty entry refused, a whole number from 2 to 20 is needed; 10 kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntryRefusedText(QStringLiteral("Number of Points"), QString::fromLatin1(c.typed), 2, 20, c.kept),
                  QString::fromLatin1(c.message));
}

// MarkIncomplete edits the row in place. The first cell gets "(stopped at 4 of 10 points)", or
// "(stopped at 2 points)" when planned is 0. The last cell gets "incomplete", put ahead of any
// flags already there and joined with ";". Cells in between stay as they are.
TEST(IncompleteRun, TheLabelAndTheFlagsSaySo) {
    using kelvara::recording::TableCell;
    const struct {
        std::vector<TableCell> row;
        int taken, planned;
        std::vector<TableCell> marked;
    } cases[] = {
        {{{"GEN, dT 74.8 K", ""}, {"3.900", ""}, {"", ""}}, 4, 10,
         {{"GEN, dT 74.8 K (stopped at 4 of 10 points)", ""}, {"3.900", ""}, {"incomplete", ""}}},
        {{{"LOAD, dT n/a", ""}, {"drift;few-points", ""}}, 2, 0,
         {{"LOAD, dT n/a (stopped at 2 points)", ""}, {"incomplete;drift;few-points", ""}}},
    };
    for (const auto& c : cases) {
        // A copy is needed because the cases are const and the row is changed in place.
        std::vector<TableCell> row = c.row;
        kelvara::recording::MarkIncomplete(row, c.taken, c.planned);
        // The message names the original first cell, because the marked one has grown.
        EXPECT_EQ(row, c.marked) << c.row.front().text;
    }
}

// Side 1 is COLD and 0 is HOT, and the limits read hot min, hot max, cold min, cold max. For COLD
// the range is 5 up to the lower of the board's 80 and the HOT setpoint: with HOT at 60, 5 to 60.
// For HOT the range is the higher of 20 and the COLD setpoint, up to 250: with COLD at 40, 40 to
// 250. A cold maximum of zero gives way to the HOT setpoint, while HOT's zero maximum stays.
TEST(SetpointRange, TheOtherSideAndTheBoardsLimitsOnceTold) {
    using kelvara::measure::RawSetpointLimits;
    const RawSetpointLimits told{20, 250, 5, 80};
    const RawSetpointLimits unknown{};
    const RawSetpointLimits hotOnly{20, 250, 0, 0};
    const struct {
        int side;
        RawSetpointLimits limits;
        float hotSet, coldSet, low, high;
    } cases[] = {
        {1, told, 130, 20, 5, 80},      // COLD: the board's 80 below the HOT setpoint
        {1, told, 60, 20, 5, 60},       // COLD: the HOT setpoint below the board's 80
        {0, told, 130, 20, 20, 250},
        {0, told, 130, 10, 20, 250},    // HOT: the board's minimum above the COLD setpoint
        {0, told, 130, 40, 40, 250},
        {0, unknown, 130, 20, 20, 0},   // before the answers: the other side and the zeros as they stand
        {1, unknown, 130, 20, 0, 130},
        {1, hotOnly, 130, 20, 0, 130},  // COLD's answer still missing
        {0, hotOnly, 130, 10, 20, 250},
    };
    // Side and both setpoints are streamed so that a failing case can be told apart.
    for (const auto& c : cases) {
        const SetpointRange r = SetpointRangeOf(c.side, c.limits, c.hotSet, c.coldSet);
        EXPECT_EQ(r.low, c.low) << c.side << " " << c.hotSet << " " << c.coldSet;
        EXPECT_EQ(r.high, c.high) << c.side << " " << c.hotSet << " " << c.coldSet;
    }
    // Both ends are accepted, 5 and 80, while 80.01 and the not-a-number setpoint are refused.
    const SetpointRange cold = SetpointRangeOf(1, told, 130, 20);
    EXPECT_TRUE(cold.Accepts(80));
    EXPECT_TRUE(cold.Accepts(5));
    EXPECT_FALSE(cold.Accepts(95));
    EXPECT_FALSE(cold.Accepts(80.01f));
    EXPECT_FALSE(cold.Accepts(kNotANumberSetpoint));
}

// Values are chosen so that rounding and derived readouts show. The sensor voltage is Q over the
// factor: 56.4594 / 2 = 28.2297, shown as "28.23". IGen 0.0123 A is 12.3 mW of power and 12.3 mA
// on the low range.
kelvara::TelemetrySnapshot Typical() {
    kelvara::TelemetrySnapshot v;
    v.THot = 91.166f;
    v.TCold = 20.5f;
    v.QHot = 56.4594f;
    v.QCold = 12.0f;
    v.HotSensorFactor = 2.0f;
    v.ColdSensorFactor = 4.0f;
    v.UGen = 3.5844f;
    v.ULoad = 1.25f;
    v.IGen = 0.0123f;
    v.ILoad = 0.25f;
    v.TSetPointHot = 100.0f;
    v.TSetPointCold = -5.5f;
    v.PowerGen = 0.0123f;
    v.PowerLoad = 0.3125f;
    v.EfficiencyGen = 4.25f;
    v.EfficiencyLoad = 2.6f;
    v.Uout = 3.5f;
    v.Uext = 1.2f;
    v.DeltaTGen = 70.56f;
    return v;
}

// Temperatures and setpoints are shown with two decimals, heat and voltages with three, and ΔT,
// power and efficiency with one. So 91.166 is shown as "91.17", 70.56 as "70.6 °C" and 4.25 as
// "4.3".
TEST(Readouts, TextsOfATypicalLine) {
    const ReadoutTexts t = ComputeReadouts(Typical(), false, '.');
    EXPECT_EQ(t.T_HOT, "91.17");
    EXPECT_EQ(t.W_HOT, "56.459");
    EXPECT_EQ(t.V_HOT, "V sensor: 28.23");
    EXPECT_EQ(t.T_COLD, "20.50");
    EXPECT_EQ(t.W_COLD, "12.000");
    EXPECT_EQ(t.V_COLD, "V sensor: 3.00");
    EXPECT_EQ(t.V_GEN, "3.584");
    EXPECT_EQ(t.lbDeltaT_GEN, QString::fromUtf8("70.6 \u00B0C"));
    EXPECT_EQ(t.I_GEN, "0.012");
    EXPECT_EQ(t.I_LOAD, "0.250");
    EXPECT_EQ(t.V_LOAD, "1.250");
    EXPECT_EQ(t.lbSetPointHot, QString::fromUtf8("100.00 \u00B0C"));
    EXPECT_EQ(t.lbSetPointCold, QString::fromUtf8("-5.50 \u00B0C"));
    EXPECT_EQ(t.KPD_GEN, "Efficiency: 4.3 %");
    EXPECT_EQ(t.KPD_LOAD, "Efficiency: 2.6 %");
    EXPECT_EQ(t.POWER_GEN, "Power: 12.3 mW");
    EXPECT_EQ(t.POWER_LOAD, "Power: 312.5 mW");
    EXPECT_EQ(t.lbU1_LOAD, "External 1.200 V");
    EXPECT_EQ(t.lbU1_GEN, "Output 3.500 V");
    EXPECT_FALSE(t.milliVisible);
}

// The low range multiplies current by 1000 and shows one decimal: 0.25 A becomes "250.0".
TEST(Readouts, LowCurrentRangeShowsMilliamperes) {
    const ReadoutTexts t = ComputeReadouts(Typical(), true, '.');
    EXPECT_EQ(t.I_GEN, "12.3");
    EXPECT_EQ(t.I_LOAD, "250.0");
    EXPECT_TRUE(t.milliVisible);
}

// Only the decimal point is swapped for the separator given; the units and label words stay.
TEST(Readouts, TheOperatorsDecimalSeparator) {
    const ReadoutTexts t = ComputeReadouts(Typical(), false, ',');
    EXPECT_EQ(t.T_HOT, "91,17");
    EXPECT_EQ(t.POWER_GEN, "Power: 12,3 mW");
}

// QHot over a zero factor gives infinity and QCold 0 over 0 gives NaN. Non-finite values are
// printed in upper case, with the sign kept for "-INF".
TEST(Readouts, MissingSensorFactorsAndNaNShowAsThePatternsSay) {
    kelvara::TelemetrySnapshot v = Typical();
    v.HotSensorFactor = 0;
    v.QCold = 0;
    v.ColdSensorFactor = 0;
    v.THot = kNaN;
    v.TCold = -kInf;
    const ReadoutTexts t = ComputeReadouts(v, false, '.');
    EXPECT_EQ(t.V_HOT, "V sensor: INF");
    EXPECT_EQ(t.V_COLD, "V sensor: NAN");
    EXPECT_EQ(t.T_HOT, "NAN");
    EXPECT_EQ(t.T_COLD, "-INF");
}

// GEN power and efficiency need |IGen| of at least 1 mA, so ±0.0009 hides them and 0.001 shows
// them. LOAD power needs |ILoad| of at least 1 mA. LOAD efficiency needs both, since it divides by
// GEN's power. A NaN current hides the figures, while an infinite one passes.
TEST(Readouts, NoPowerOrEfficiencyWithoutCurrent) {
    const QString dash = QString::fromUtf8("\u2014");
    const struct {
        float iGen, iLoad;
        bool genFigures, loadPower, loadEfficiency;
    } cases[] = {
        {0.0f, 0.0f, false, false, false},           // the demo's idle bench
        {0.0009f, 0.25f, false, true, false},        // LOAD's efficiency divides by GEN's power
        {-0.0009f, 0.25f, false, true, false},
        {0.001f, 0.25f, true, true, true},           // at the threshold the figure is shown
        {-0.0123f, 0.25f, true, true, true},
        {0.0123f, 0.0004f, true, false, false},
        {kNaN, 0.25f, false, true, false},
        {0.0123f, kInf, true, true, true},
    };
    for (const auto& c : cases) {
        kelvara::TelemetrySnapshot v = Typical();
        v.IGen = c.iGen;
        v.ILoad = c.iLoad;
        // When shown, the negative power stays signed: -0.0004 W is shown as "-0.4 mW".
        v.PowerGen = -0.0004f;   // what a few hundred microamperes of noise give
        v.EfficiencyGen = 66.7f;
        const ReadoutTexts t = ComputeReadouts(v, false, '.');
        EXPECT_EQ(t.POWER_GEN, c.genFigures ? QString("Power: -0.4 mW") : "Power: " + dash) << c.iGen;
        EXPECT_EQ(t.KPD_GEN, c.genFigures ? QString("Efficiency: 66.7 %") : "Efficiency: " + dash) << c.iGen;
        EXPECT_EQ(t.POWER_LOAD, c.loadPower ? QString("Power: 312.5 mW") : "Power: " + dash) << c.iLoad;
        EXPECT_EQ(t.KPD_LOAD, c.loadEfficiency ? QString("Efficiency: 2.6 %") : "Efficiency: " + dash)
            << c.iGen << " " << c.iLoad;
    }
}

// ΔT shows only while IGen is below 0.003, so 0.0029 and -0.5 show it and 0.003 and NaN do not.
// GEN efficiency needs PowerGen above 0.01 and efficiency below 100. LOAD efficiency needs
// PowerLoad above 0.0005 and efficiency below 100. -kInf efficiency passes the "below 100" test
// and kInf fails it.
TEST(Readouts, VisibilityThresholds) {
    struct Case {
        float iGen, powerGen, effGen, powerLoad, effLoad;
        bool deltaT, kpdGen, kpdLoad;
    };
    const Case cases[] = {
        {0.0029f, 0.0101f, 99.9f, 0.00051f, 99.9f, true, true, true},
        {0.003f, 0.01f, 50.0f, 0.0005f, 50.0f, false, false, true},   // IGen and PowerGen at the threshold hide;
                                                                       // 0.0005f lies just above 0.0005
        {0.003f, 0.01f, 50.0f, 0.000499f, 50.0f, false, false, false},
        {0.0f, 0.5f, 100.0f, 0.5f, 100.0f, true, false, false},         // 100 % hides
        {kNaN, kNaN, 5.0f, kNaN, 5.0f, false, false, false},            // NaN compares false
        {0.0f, 0.5f, kNaN, 0.5f, kNaN, true, false, false},
        {-0.5f, 0.5f, -kInf, 0.5f, kInf, true, true, false},
    };
    for (const Case& c : cases) {
        kelvara::TelemetrySnapshot v = Typical();
        v.IGen = c.iGen;
        v.PowerGen = c.powerGen;
        v.EfficiencyGen = c.effGen;
        v.PowerLoad = c.powerLoad;
        v.EfficiencyLoad = c.effLoad;
        const ReadoutTexts t = ComputeReadouts(v, false, '.');
        EXPECT_EQ(t.deltaTVisible, c.deltaT) << c.iGen;
        EXPECT_EQ(t.kpdGenVisible, c.kpdGen) << c.powerGen << " " << c.effGen;
        EXPECT_EQ(t.kpdLoadVisible, c.kpdLoad) << c.powerLoad << " " << c.effLoad;
    }
}

// Zero has its own command; any other value is sent as two upper-case hex digits of its low byte,
// so 263 = 0x107 is sent as "07". The percent is truncated, value × 100 / 255: 254 gives 99.6,
// shown as "99 %".
TEST(CommandTexts, LoadCommandsAndLabel) {
    using kelvara::board::LoadCommand;
    EXPECT_EQ(LoadCommand(0), "06 0 2 20 00");
    EXPECT_EQ(LoadCommand(1), "06 0 2 00 01");
    EXPECT_EQ(LoadCommand(10), "06 0 2 00 0A");
    EXPECT_EQ(LoadCommand(128), "06 0 2 00 80");
    EXPECT_EQ(LoadCommand(255), "06 0 2 00 FF");
    EXPECT_EQ(LoadCommand(256 + 7), "06 0 2 00 07");   // the low 8 bits
    EXPECT_EQ(LoadPercentText(0), "0 %");
    EXPECT_EQ(LoadPercentText(128), "50 %");
    EXPECT_EQ(LoadPercentText(254), "99 %");
    EXPECT_EQ(LoadPercentText(255), "100 %");
}

// The setpoint text is sent as typed except that a comma becomes a point, so inner spaces survive.
// The side number is placed after "30".
TEST(CommandTexts, SetpointAndTelemetryCommands) {
    EXPECT_EQ(SetpointCommand(0, "85,5"), "30 0 , 85.5");
    EXPECT_EQ(SetpointCommand(1, " 20 "), "30 1 ,  20 ");   // as typed
    EXPECT_EQ(kelvara::board::TelemetryCommand(10), "02 10 87FF");
    EXPECT_EQ(kelvara::board::TelemetryStopCommand(255), "02 255 0");
}

// Surrounding spaces are trimmed. One comma or point is taken as the separator, even at either
// end, and an exponent is allowed. INF, NAN, a second separator, grouping and trailing units are
// refused.
TEST(CommandTexts, ReadDecimalTakesACommaOrAPoint) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"20", 20.0},          {"85.5", 85.5},          {"85,5", 85.5},          {"15,5", 15.5},
        {" -12,25 ", -12.25},  {"", std::nullopt},      {"abc", std::nullopt},   {"1e2", 100.0},
        {"INF", std::nullopt}, {"NAN", std::nullopt},   {"1.2.3", std::nullopt}, {"1,000.5", std::nullopt},
        {"1.000,5", std::nullopt}, {".5", 0.5},         {",5", 0.5},             {"5.", 5.0},
        {"1 000", std::nullopt},   {"95 C", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(QString::fromLatin1(c.text)), c.value) << c.text;
}

// 99999999999 exceeds the 32-bit maximum of 2147483647, so it is refused rather than wrapped.
// Leading zeros are accepted and a decimal point is refused.
TEST(CommandTexts, ReadInteger) {
    EXPECT_EQ(ReadInteger("050"), 50);
    EXPECT_EQ(ReadInteger("-3"), -3);
    EXPECT_EQ(ReadInteger(" 7 "), 7);
    EXPECT_EQ(ReadInteger("1.5"), std::nullopt);
    EXPECT_EQ(ReadInteger(""), std::nullopt);
    EXPECT_EQ(ReadInteger("99999999999"), std::nullopt);
}

// Only LANG counts; LANGUAGE, LC_NUMERIC and commented lines are ignored. Quotes and "export" are
// stripped, along with everything from the dot. C and POSIX give an empty name, and the last LANG
// line wins.
TEST(LocaleFormat, DefaultLocaleFromTheSystemFiles) {
    struct Case {
        const char* contents;
        const char* name;
    };
    const Case cases[] = {
        {"#  File generated by update-locale\nLANG=de_DE.UTF-8\n", "de_DE"},
        {"LANG=\"fr_FR.UTF-8\"\nLC_NUMERIC=en_US.UTF-8\n", "fr_FR"},
        {"export LANG='ru_RU.UTF-8@euro'\n", "ru_RU"},
        {"LANGUAGE=de\n", ""},
        {"LANG=C.UTF-8\n", ""},
        {"LANG=POSIX\n", ""},
        {"# LANG=de_DE.UTF-8\n", ""},
        {"", ""},
        {"LANG=en_GB.UTF-8\nLANG=pl_PL.UTF-8\n", "pl_PL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultLocaleNameFromConfig(QString::fromLatin1(c.contents)), QString::fromLatin1(c.name)) << c.contents;
    }
}

// Month names are indexed from zero, so index 2 is March. An empty or unknown name falls back to
// en_US, with "." as the decimal separator and "/" for dates.
TEST(LocaleFormat, SettingsOfALocaleAndTheUsEnglishFallback) {
    const TFormatSettings de = BuildFormatSettings("de_DE");
    EXPECT_EQ(de.DecimalSeparator, ',');
    EXPECT_EQ(de.ThousandSeparator, '.');
    EXPECT_EQ(de.TimeSeparator, ':');
    EXPECT_EQ(de.LongMonthNames.value(2), QString::fromUtf8("M\u00E4rz"));

    // Both the empty name and an unknown one must land on the same fallback; the name is streamed
    // to tell them apart.
    for (const QString name : {QString(), QStringLiteral("xx_YY")}) {
        const TFormatSettings us = BuildFormatSettings(name);
        EXPECT_EQ(us.LocaleName, "en_US") << name.toStdString();
        EXPECT_EQ(us.DecimalSeparator, '.');
        EXPECT_EQ(us.TimeSeparator, ':');
        EXPECT_EQ(us.DateSeparator, '/');
        EXPECT_EQ(us.LongMonthNames.value(0), "January");
    }
}

}  // namespace
