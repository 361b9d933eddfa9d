// The SCPI line reader: every command of the table in its short and long forms and in any case,
// and every way a line can be wrong, each giving its error number and no request.
#include <gtest/gtest.h>

#include "remote/ScpiErrors.h"
#include "remote/ScpiParser.h"

namespace kelvara::remote {
namespace {

using V = ScpiVerb;

// Fields left out default to channel 0, number 0 and off, so each case names only the request
// fields it sets.
struct Good {
    const char* line;
    ScpiVerb verb;
    // As the cases show, HOT and GEN select 0, and COLD and LOAD select 1.
    int channel = 0;
    double number = 0;
    // ON, 1 and PC give true; OFF and LOCAL give false.
    bool on = false;
};

TEST(ScpiParser, ReadsEveryCommandInShortLongAndMixedCaseForms) {
    // Covered along with the verbs: a leading colon, an optional trailing NEXT node, spaces around
    // the comma, exponent notation ("-1.5e1" gives -15), and "12.0" accepted as a whole load
    // level.
    const Good cases[] = {
        {"*IDN?", V::Identify},
        {"*idn?", V::Identify},
        {"*OPC?", V::OperationComplete},
        {"*CLS", V::ClearStatus},
        {"SYSTem:ERRor?", V::NextError},
        {"syst:err?", V::NextError},
        {"SYSTEM:ERROR:NEXT?", V::NextError},
        {"MEASure:TEMPerature? HOT", V::MeasureTemperature, 0},
        {"meas:temp? cold", V::MeasureTemperature, 1},
        {":MEASURE:TEMPERATURE? Cold", V::MeasureTemperature, 1},
        {"MEAS:HEAT? COLD", V::MeasureHeat, 1},
        {"MEAS:VOLT? GEN", V::MeasureVoltage, 0},
        {"measure:voltage? load", V::MeasureVoltage, 1},
        {"MEAS:CURR? LOAD", V::MeasureCurrent, 1},
        {"MEAS:POW? GEN", V::MeasurePower, 0},
        {"MEAS:ALL?", V::MeasureAll},
        {"MEASURE:ALL:HEADER?", V::MeasureAllHeader},
        {"SOUR:TEMP HOT,60.5", V::SetTemperature, 0, 60.5},
        {"source:temperature cold , -1.5e1", V::SetTemperature, 1, -15},
        {"SOUR:TEMP? COLD", V::GetTemperature, 1},
        {"OUTP:REG HOT,ON", V::SetRegulator, 0, 0, true},
        {"OUTPUT:REGULATOR COLD,off", V::SetRegulator, 1, 0, false},
        {"OUTP:REG HOT,1", V::SetRegulator, 0, 0, true},
        {"OUTP:REG? HOT", V::GetRegulator, 0},
        {"LOAD:LEV 255", V::SetLoadLevel, 0, 255},
        {"load:level 0", V::SetLoadLevel, 0, 0},
        {"LOAD:LEV 12.0", V::SetLoadLevel, 0, 12},
        {"LOAD:LEV?", V::GetLoadLevel},
        {"LOAD:OFF", V::LoadOff},
        {"SYST:MODE PC", V::SetMode, 0, 0, true},
        {"SYSTEM:MODE local", V::SetMode, 0, 0, false},
        {"SYST:MODE?", V::GetMode},
        {"SWE:STAT?", V::SweepState},
        {"SWEEP:ABORT", V::SweepAbort},
        {"SWE:RES?", V::SweepResult},
        {"SWEEP:RESULT:HEADER?", V::SweepResultHeader},
        {"CAMP:STAT?", V::CampaignState},
        {"CAMPAIGN:ABORT", V::CampaignAbort},
        {"SYST:LOCK:REQ?", V::LockRequest},
        {"SYSTEM:LOCK:RELEASE", V::LockRelease},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.line);
        const ScpiParse p = ParseScpiLine(c.line);
        // ASSERT stops a failed parse from being compared field by field.
        ASSERT_EQ(p.error, 0);
        EXPECT_FALSE(p.empty);
        EXPECT_EQ(p.request.verb, c.verb);
        EXPECT_EQ(p.request.channel, c.channel);
        EXPECT_DOUBLE_EQ(p.request.number, c.number);
        EXPECT_EQ(p.request.on, c.on);
    }
}

// SWE:STAR takes points and settle seconds. An optional third word STEADY sets steady, and without
// it steady is false.
TEST(ScpiParser, ReadsSweepArgumentsAndQuotedText) {
    ScpiParse p = ParseScpiLine("SWE:STAR 10,2");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.request.points, 10);
    EXPECT_EQ(p.request.settleSeconds, 2);
    EXPECT_FALSE(p.request.steady);
    // Spaces after the commas are allowed, and the mode word is matched in any case.
    p = ParseScpiLine("sweep:start 20, 0, steady");
    ASSERT_EQ(p.error, 0);
    EXPECT_TRUE(p.request.steady);

    // Both quote kinds; a doubled quote stands for one, and commas inside a string do not split it.
    p = ParseScpiLine(R"(CAMP:STAR '{"points": 4, "steps": []}')");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.request.text, R"({"points": 4, "steps": []})");
    // Inside double quotes, "" stands for one double quote.
    p = ParseScpiLine(R"(CAMP:STAR "{""a"": 1}")");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.request.text, R"({"a": 1})");
    // The token string is taken as quoted text; no format is checked here.
    p = ParseScpiLine(R"(SYST:AUTH "0123abcd")");
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.request.verb, V::Authenticate);
    EXPECT_EQ(p.request.text, "0123abcd");
}

// Each line must give exactly the listed error number.
TEST(ScpiParser, BadLinesGiveTheirErrorNumber) {
    // A header must match either its short or its full long form, so "MEASU" and "TEMPERAT" are
    // undefined. LOAD:LEV takes only whole values from 0 to 255, so 12.5 is out of range rather
    // than a type error. For SWE:STAR, points 1 and 257 and settle 256 are refused. A bare word
    // where a string belongs is a type error, and an unclosed quote is a syntax error.
    const std::pair<const char*, int> cases[] = {
        {"*IDN", kUndefinedHeader},             // the query form only
        {"MEAS:TEMP HOT", kUndefinedHeader},
        {"MEASU:TEMP? HOT", kUndefinedHeader},  // neither short nor long form
        {"MEAS:TEMPERAT? HOT", kUndefinedHeader},
        {"MEAS:TEMP:HOT?", kUndefinedHeader},
        {"FOO?", kUndefinedHeader},
        {"MEAS:TEMP?", kMissingParameter},
        {"MEAS:TEMP? WARM", kIllegalParameterValue},
        {"MEAS:VOLT? HOT", kIllegalParameterValue},
        {"MEAS:ALL? 1", kParameterNotAllowed},
        {"SOUR:TEMP HOT", kMissingParameter},
        {"SOUR:TEMP HOT,60,1", kParameterNotAllowed},
        {"SOUR:TEMP HOT,nan", kDataTypeError},
        {"SOUR:TEMP HOT,inf", kDataTypeError},
        {"SOUR:TEMP HOT,12junk", kDataTypeError},
        {"SOUR:TEMP HOT,", kDataTypeError},
        {"SOUR:TEMP HOT,0x10", kDataTypeError},
        {"SOUR:TEMP HOT,1e999", kDataOutOfRange},
        {"SOUR:TEMP HOT,-1e999", kDataOutOfRange},
        {"OUTP:REG HOT,MAYBE", kIllegalParameterValue},
        {"LOAD:LEV 256", kDataOutOfRange},
        {"LOAD:LEV -1", kDataOutOfRange},
        {"LOAD:LEV 12.5", kDataOutOfRange},
        {"LOAD:LEV 1e999", kDataOutOfRange},
        {"LOAD:LEV nan", kDataTypeError},
        {"SYST:MODE REMOTE", kIllegalParameterValue},
        {"SWE:STAR 1,2", kDataOutOfRange},
        {"SWE:STAR 257,2", kDataOutOfRange},
        {"SWE:STAR 10,256", kDataOutOfRange},
        {"SWE:STAR 10", kMissingParameter},
        {"SWE:STAR 10,2,FAST", kIllegalParameterValue},
        {"CAMP:STAR plan.json", kDataTypeError},  // a string parameter is quoted
        {"CAMP:STAR \"plan.json", kSyntaxError},
        {"SYST:AUTH", kMissingParameter},
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        // Only the error number is checked; the request content of a failed line is left
        // unexamined.
        EXPECT_EQ(ParseScpiLine(line).error, error);
    }
}

// Empty or whitespace-only lines are flagged as empty with no error, so nothing is queued and no
// request is made.
TEST(ScpiParser, BlankLinesAreNothing) {
    for (const char* line : {"", "   ", "\t"}) {
        const ScpiParse p = ParseScpiLine(line);
        EXPECT_TRUE(p.empty);
        EXPECT_EQ(p.error, 0);
    }
}

}  // namespace
}  // namespace kelvara::remote
