// What each completed line does to the model: telemetry and every response prefix, with the
// malformed forms that must change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Advanced/Device/ChunkReceiver.h"
#include "Advanced/Device/LineHandler.h"
#include "Advanced/Device/TesselModel.h"
#include "support/BoardProtocol.h"
#include "support/DiagCapture.h"

using kelvara::TesselModel;

namespace {

// Holds the model values and flags a line may change, read by Of in one go; the defaulted ==
// compares every field, so any stray change fails the case.
struct Snapshot {
    int pcMode, currentLevel;
    float tMin0, tMax0, tMin1, tMax1;
    int tTime0, tTime1;
    int loadLevel;
    float rGen, rLoad, hotFactor, coldFactor, tHot;
    bool pcSignal, levelSignal, loadSignal, valuesSignal, errorSignal;
    bool operator==(const Snapshot&) const = default;

    static Snapshot Of(const TesselModel& m) {
        return {m.PCMode(), m.CurrentLevel(), m.GetTMin(0), m.GetTMax(0), m.GetTMin(1), m.GetTMax(1),
                m.GetTTime(0), m.GetTTime(1), m.Values.LoadLevel.load(), m.Values.RGen.load(),
                m.Values.RLoad.load(), m.Values.HotSensorFactor.load(), m.Values.ColdSensorFactor.load(),
                m.Values.THot.load(), m.PCModeSignal.IsSet(), m.CurrentLevelSignal.IsSet(),
                m.LoadReported.IsSet(), m.ValuesUpdated.IsSet(), m.ErrorSeen.IsSet()};
    }
};

// A model whose values differ from every value the cases write, so "unchanged" is visible.
void Seed(TesselModel& m) {
    m.SetPCMode(5);
    m.SetCurrentLevel(5);
    for (int side = 0; side < 2; ++side) {
        m.SetTMin(side, -1);
        m.SetTMax(side, -2);
        m.SetTTime(side, -3);
    }
    m.Values.LoadLevel = 9;
    m.Values.HotSensorFactor = 9;
    m.Values.ColdSensorFactor = 9;
    // Signals are cleared so that a flag set after Handle can only come from the handled line.
    m.PCModeSignal.Reset();
    m.CurrentLevelSignal.Reset();
}

struct Case {
    const char* line;                       // the frame as collected, end character included
    std::function<void(Snapshot&)> change;  // what it changes in the seeded snapshot
};

}  // namespace

// As the cases stand: "<16" gives pcMode 1 only for "0", 0 for any other digit, and nothing for a
// non-digit. "<19" needs two hex digits and maps 01 to 0, and 02 and fE to 1. "<08" reads a side,
// then after "-" the min, the max and a time truncated toward zero; it needs all three numbers and
// a time that fits an int. "<06" sets loadSignal even when its hex fails to parse, leaving the
// level 0. An unknown prefix or an error text changes nothing.
TEST(LineHandler, EachResponseChangesExactlyItsFields) {
    kelvara::test::DiagCapture diag;
    const std::vector<Case> cases = {
        {"<16 0\r", [](Snapshot& s) { s.pcMode = 1, s.pcSignal = true; }},
        {"<16 1\r", [](Snapshot& s) { s.pcMode = 0, s.pcSignal = true; }},
        {"<16 7\r", [](Snapshot& s) { s.pcMode = 0, s.pcSignal = true; }},
        {"<16 x\r", [](Snapshot&) {}},
        {"<16 \r", [](Snapshot&) {}},
        // Anywhere in the line, first occurrence.
        {"<xx <16 0 <16 1\r", [](Snapshot& s) { s.pcMode = 1, s.pcSignal = true; }},
        {"<19 01\r", [](Snapshot& s) { s.currentLevel = 0, s.levelSignal = true; }},
        {"<19 02\r", [](Snapshot& s) { s.currentLevel = 1, s.levelSignal = true; }},
        {"<19 fE\r", [](Snapshot& s) { s.currentLevel = 1, s.levelSignal = true; }},
        {"<19 0G\r", [](Snapshot&) {}},
        {"<19 1\r", [](Snapshot&) {}},
        {"<08 1-5.0 80.0 30;\r", [](Snapshot& s) { s.tMin1 = 5, s.tMax1 = 80, s.tTime1 = 30; }},
        {"<08 0-1.5 2.5 -3.7;\r", [](Snapshot& s) { s.tMin0 = 1.5f, s.tMax0 = 2.5f, s.tTime0 = -3; }},
        {"<08 0-5.0 80.0;\r", [](Snapshot&) {}},        // too short
        {"<08 0-5.0 80.0 x;\r", [](Snapshot&) {}},      // not numbers
        {"<08 0-5 6 1e300;\r", [](Snapshot&) {}},       // no int holds the third value
        {"<06 0 2-7F \r", [](Snapshot& s) { s.loadLevel = 0x7F, s.loadSignal = true; }},
        {"<06 0-1FF \r", [](Snapshot& s) { s.loadLevel = 0xFF, s.loadSignal = true; }},
        {"<06 0 2 7F-\r", [](Snapshot& s) { s.loadLevel = 0, s.loadSignal = true; }},
        {"<06 0-zz \r", [](Snapshot& s) { s.loadLevel = 0, s.loadSignal = true; }},
        {"<41 0.5 0.25;\r", [](Snapshot& s) { s.rGen = 0.5f, s.rLoad = 0.25f; }},
        {"<41 1.5 x;\r", [](Snapshot&) {}},
        {"<41 1.5;\r", [](Snapshot&) {}},
        {"<40 1.5 2.5;\r", [](Snapshot& s) { s.hotFactor = 1.5f, s.coldFactor = 2.5f; }},
        {"<40 ;\r", [](Snapshot&) {}},
        // Beyond single precision: an infinity of the value's sign, as in the telemetry.
        {"<41 1e300 1;\r", [](Snapshot& s) { s.rGen = INFINITY, s.rLoad = 1; }},
        {"<40 -1e300 1e-300;\r", [](Snapshot& s) { s.hotFactor = -INFINITY, s.coldFactor = 0; }},
        {"<08 1-1e300 -1e39 5;\r", [](Snapshot& s) { s.tMin1 = INFINITY, s.tMax1 = -INFINITY, s.tTime1 = 5; }},
        // Two prefixes in one frame: both apply.
        {"<16 1<19 02\r", [](Snapshot& s) { s.pcMode = 0, s.pcSignal = true, s.currentLevel = 1, s.levelSignal = true; }},
        {"<ERROR-08\r", [](Snapshot&) {}},
        {"<99 1 2;\r", [](Snapshot&) {}},
    };
    // Each case gets a fresh model, seeded before the handler is built; the expected snapshot is
    // the seeded one with the case's change applied.
    for (const Case& c : cases) {
        TesselModel model;
        model.KeepLines(100);   // these lines are read below
        Seed(model);
        Snapshot expected = Snapshot::Of(model);
        c.change(expected);
        kelvara::LineHandler handler(model);
        // With both flags false there is no error flag and no logging, so ErrorSeen must stay
        // unset in every case.
        handler.Handle(c.line, false, false);
        const Snapshot got = Snapshot::Of(model);
        EXPECT_TRUE(got == expected)
            << c.line << ": pcMode " << got.pcMode << " level " << got.currentLevel << " tMin0 " << got.tMin0
            << " tMax0 " << got.tMax0 << " tTime0 " << got.tTime0 << " tMin1 " << got.tMin1 << " load "
            << got.loadLevel << " rGen " << got.rGen << " hot " << got.hotFactor;
        // Every line is queued for the debug log, ";" removed.
        std::string queued;
        // Only ';' is dropped, wherever it appears, so the CR and any other character stay in the
        // queued text.
        for (const char* p = c.line; *p; ++p)
            if (*p != ';') queued.push_back(*p);
        EXPECT_EQ(model.TakeLines(), std::vector<std::string>{queued});
    }
}

// A line built from time 42, hot 150.25 and 30.5 must set Time and THot, a set point of 150, mask
// 0x87FF, hot running and cold not.
TEST(LineHandler, TelemetryLineFillsValuesAndABrokenOneKeepsThem) {
    kelvara::test::DiagCapture diag;
    TesselModel model;
    kelvara::LineHandler handler(model);
    const std::string line = kelvara::test::TelemetryLine(42, 150.25, 30.5).substr(1);  // as framed: from LF
    handler.Handle(line.c_str(), false, false);
    EXPECT_TRUE(model.ValuesUpdated.IsSet());
    EXPECT_EQ(model.Values.Time.load(), 42u);
    EXPECT_FLOAT_EQ(model.Values.THot.load(), 150.25f);
    EXPECT_FLOAT_EQ(model.Values.TSetPointHot.load(), 150.0f);
    EXPECT_EQ(model.Values.TelemetryMask.load(), 0x87FF);
    EXPECT_TRUE(model.GetRunHOT());
    EXPECT_FALSE(model.GetRunCOLD());

    // Reset first, so the unset flag below shows that the second line changed nothing.
    model.ValuesUpdated.Reset();
    // A line of fifteen tab-separated fields is rejected as a whole, so neither ValuesUpdated nor
    // Time moves, even though the line's own time is 43.
    const std::string fifteen = "\n{ 43\t1\t2\t3\t4\t5\t6\t7\t8\t9\t1\t0\t1\t2\t87FF };";
    handler.Handle(fifteen.c_str(), false, false);
    EXPECT_FALSE(model.ValuesUpdated.IsSet());
    EXPECT_EQ(model.Values.Time.load(), 42u);
}

// With both flags true, the line sets ErrorSeen and is logged twice: once tagged with ';' removed,
// and once as collected.
TEST(LineHandler, ErrorFlagAndLoggingAreOnRequestOnly) {
    kelvara::test::DiagCapture diag;
    TesselModel model;
    kelvara::LineHandler handler(model);
    handler.Handle("<41 1 2;\r", true, true);
    EXPECT_TRUE(model.ErrorSeen.IsSet());
    EXPECT_EQ(diag.Count("[Advanced\\Device\\Tessel_device line 365]  (<41 1 2\r)"), 1);
    // Responses go to the logger as collected, ";" and end character included.
    EXPECT_EQ(diag.Count("<41 1 2;\r"), 1);

    // Cleared so the check below sees only what the second line logs; a line handled without flags
    // logs nothing.
    diag.Clear();
    handler.Handle("\n>16\r", false, false);
    EXPECT_TRUE(diag.Messages().empty());
}

// A new model's defaults: sixteen X's as the last command, PC mode 0, zero limits, '<' to open a
// line and CR LF to end it.
TEST(TesselModel, StartsAsTheBoardModelSays) {
    TesselModel model;
    EXPECT_EQ(model.LastCmd(), "XXXXXXXXXXXXXXXX");
    EXPECT_EQ(model.PCMode(), 0);
    EXPECT_EQ(model.GetTMin(0), 0.0f);
    EXPECT_EQ(model.StartLine(), "<");
    EXPECT_EQ(model.EndLine(), "\r\n");

    // In these cases a side runs exactly when its status has bit 0 set: 0x01, 0x03 and 0xFF run,
    // 0x00 and 0x02 do not, on both sides alike.
    for (auto [status, running] : std::vector<std::pair<int, bool>>{{0x01, true}, {0x03, true}, {0xFF, true}, {0x00, false}, {0x02, false}}) {
        model.Values.PidStatusHot = static_cast<std::uint8_t>(status);
        model.Values.PidStatusCold = static_cast<std::uint8_t>(status);
        EXPECT_EQ(model.GetRunHOT(), running) << status;
        EXPECT_EQ(model.GetRunCOLD(), running) << status;
    }
}

// 31 characters are stored, while 32 are refused and the previous command is kept. LastCmdChar
// gives '\0' just past the end and far beyond it.
TEST(TesselModel, LastCmdTakesAtMost31Characters) {
    TesselModel model;
    EXPECT_TRUE(model.StoreLastCmd(std::string(31, 'a').c_str()));
    EXPECT_EQ(model.LastCmd(), std::string(31, 'a'));
    EXPECT_FALSE(model.StoreLastCmd(std::string(32, 'b').c_str()));
    EXPECT_EQ(model.LastCmd(), std::string(31, 'a'));
    EXPECT_TRUE(model.StoreLastCmd("16"));
    EXPECT_EQ(model.LastCmd(), "16");
    EXPECT_EQ(model.LastCmdChar(2), '\0');
    EXPECT_EQ(model.LastCmdChar(40), '\0');
}
