/*
 * Tests the marker a campaign leaves while it holds the bench. FullRestoreCommands turns the
 * settings found before a run into the commands that put them back. FormatBenchMarker and
 * ParseBenchMarker must round-trip a marker and refuse anything less. WriteBenchMarker,
 * ReadBenchMarker, LeftoverMarkerText and RemoveBenchMarker handle a marker left on disk. Sample
 * builds the one marker the later tests share; its restore list comes from FullRestoreCommands
 * with the same settings, so the round trip compares a real list.
 */
#include "measure/BenchMarker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace kelvara::measure {
namespace {

BenchMarker Sample() {
    BenchMarker m;
    m.program = "kelvara-cli campaign (process 1234)";
    m.started = "2026-12-17T15:20:00Z";
    m.board = "SIM00001";
    // HOT setpoint 25.5 C with its regulator stopped, COLD setpoint 20 C with its regulator
    // running, as the leftover text in the last test spells them out.
    m.before = BenchSettings{25.5f, 20, false, true};
    m.control = "local";
    m.restore = FullRestoreCommands(m.before, true, m.control);
    return m;
}

TEST(BenchMarker, TheRestorePutsBackEverythingTheRunMayHaveMoved) {
    const BenchSettings before{25.5f, 20, false, true};
    // With the second argument true and local control, the list adds five commands after the
    // first: both setpoints, one command per regulator matching its state before (0 for the
    // stopped HOT, 1 for the running COLD), then "16 1".
    EXPECT_EQ(FullRestoreCommands(before, true, "local"),
              (std::vector<std::string>{"06 0 2 20 00", "30 0 , 25.5", "30 1 , 20", "30 0 0", "30 1 1", "16 1"}));
    // With the second argument false only the first command is left, both for PC control and for a
    // control value FullRestoreCommands does not know.
    EXPECT_EQ(FullRestoreCommands(before, false, "PC"), (std::vector<std::string>{"06 0 2 20 00"}));
    EXPECT_EQ(FullRestoreCommands(before, false, "unknown"), (std::vector<std::string>{"06 0 2 20 00"}))
        << "a mode never told is not guessed";
}

TEST(BenchMarker, ReadsBackWhatItWroteAndRefusesAnythingLess) {
    const BenchMarker m = Sample();
    const auto back = ParseBenchMarker(FormatBenchMarker(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->program, m.program);
    EXPECT_EQ(back->started, m.started);
    EXPECT_EQ(back->board, m.board);
    EXPECT_EQ(back->before.hotSetC, 25.5f);
    EXPECT_TRUE(back->before.coldRunning);
    EXPECT_EQ(back->control, "local");
    EXPECT_EQ(back->restore, m.restore);

    const std::string whole = FormatBenchMarker(m);
    // Everything from "control=" on is dropped, so a marker missing its later fields must not
    // parse.
    EXPECT_FALSE(ParseBenchMarker(whole.substr(0, whole.find("control="))));  // cut short
    EXPECT_FALSE(ParseBenchMarker("garbage"));
    std::string badFlag = whole;
    // 13 is the length of "hot_running=0", which is how Sample's stopped HOT regulator is written;
    // an x in its place must make the parse fail.
    badFlag.replace(badFlag.find("hot_running=0"), 13, "hot_running=x");
    EXPECT_FALSE(ParseBenchMarker(badFlag));
}

TEST(BenchMarker, AFileLeftBehindIsFoundAndItsWarningSaysHowToPutTheBenchBack) {
    // mkdtemp replaces the six X in place, so after the call pattern names the new directory,
    // which is removed whole at the end.
    char pattern[] = "/tmp/kelvara-marker-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/running-SIM00001.marker";
    std::string error;
    ASSERT_TRUE(WriteBenchMarker(path, Sample(), &error)) << error;
    const auto found = ReadBenchMarker(path);
    ASSERT_TRUE(found);
    const std::string text = LeftoverMarkerText(*found);
    // The leftover text names the program that held the bench, puts the before settings in words,
    // and lists the restore commands after "send:", each in double quotes.
    EXPECT_NE(text.find("kelvara-cli campaign (process 1234)"), std::string::npos) << text;
    EXPECT_NE(text.find("HOT setpoint 25.5 C, regulator stopped; COLD setpoint 20 C, regulator running; local control"),
              std::string::npos) << text;
    EXPECT_NE(text.find("send: \"06 0 2 20 00\" \"30 0 , 25.5\""), std::string::npos) << text;
    RemoveBenchMarker(path);
    // Once the marker is removed, reading the same path finds no marker.
    EXPECT_FALSE(ReadBenchMarker(path));
    BenchMarker broken = Sample();
    // A field holding a line break must make WriteBenchMarker refuse the marker.
    broken.program = "two\nlines";
    EXPECT_FALSE(WriteBenchMarker(path, broken, &error));
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace kelvara::measure
