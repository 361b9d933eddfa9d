// kelvara-cli's command lines: the shared board options, the sweep's options and the progress bar.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/BoardOptions.h"
#include "cli/Progress.h"
#include "cli/SweepArguments.h"

namespace kelvara::cli {
namespace {

// The words of a command line; "~" stands for a space inside a word, as a quoted argument has.
std::vector<std::string> Words(const std::string& line) {
    // Splits only on single spaces, so two spaces in a row give an empty word, and an empty line
    // gives no words. For example, "--description KM7240~B" becomes {"--description", "KM7240 B"}.
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = line.find(' ', at);
        std::string word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (char& c : word)
            if (c == '~') c = ' ';
        words.push_back(word);
        // The break is needed: npos + 1 wraps round to 0 and would restart the scan forever.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

TEST(SweepArguments, GoodCommandLines) {
    // One expected parse per line. The last three fields default to 1, 0.1 and 30, so a case that
    // leaves out --average, --max-rate and --window checks their defaults.
    struct Case {
        std::string line;
        int points, settle;
        bool steady;
        int maxWait;
        measure::Source source;
        int couples;
        std::string description;
        std::optional<std::string> serial;
        std::optional<std::uint32_t> location;
        double timeout;
        double average = 1, maxRate = 0.1, window = 30;
    };
    // The lines cover both "--opt value" and "--opt=value", the upper bounds 256 points and 255 s,
    // a hex location and a description with a space. Each case lists the defaults it expects:
    // max-wait 60, source GEN, couples 0, description "KM7240 A" and timeout 10.
    const std::vector<Case> cases = {
        {"--points 10 --settle 2 --out d", 10, 2, false, 60, measure::Source::Gen, 0, "KM7240 A", {}, {}, 10},
        {"--out=d --settle=0 --points=3 --steady --max-wait 5 --source LOAD --couples 71", 3, 0, true, 5,
         measure::Source::Load, 71, "KM7240 A", {}, {}, 10},
        {"--points 256 --settle 255 --out d --serial SIM1 --timeout 2.5", 256, 255, false, 60, measure::Source::Gen, 0,
         "KM7240 A", "SIM1", {}, 2.5},
        {"--points 3 --settle 1 --out d --location 0x1011 --description KM7240~B", 3, 1, false, 60, measure::Source::Gen,
         0, "KM7240 B", {}, 0x1011, 10},
        {"--points 5 --settle 0 --out d --steady --average 2.5 --max-rate 0.05 --window 12", 5, 0, true, 60,
         measure::Source::Gen, 0, "KM7240 A", {}, {}, 10, 2.5, 0.05, 12},
        {"--points 5 --settle 0 --out d --average 0", 5, 0, false, 60, measure::Source::Gen, 0, "KM7240 A", {}, {}, 10,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> args = Words(c.line);
        std::string error;
        const auto parsed = ParseSweepArguments(args, &error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->sweep.points, c.points);
        EXPECT_EQ(parsed->sweep.settleSeconds, c.settle);
        EXPECT_EQ(parsed->sweep.steady, c.steady);
        EXPECT_EQ(parsed->sweep.maxWaitSeconds, c.maxWait);
        EXPECT_EQ(parsed->sweep.source, c.source);
        EXPECT_EQ(parsed->sweep.couples, c.couples);
        // Every successful parse sets failOnUnconfirmedCommand and unattended, whatever options it
        // was given.
        EXPECT_TRUE(parsed->sweep.failOnUnconfirmedCommand);
        EXPECT_TRUE(parsed->sweep.unattended) << "points only from lines newer than their load command";
        EXPECT_DOUBLE_EQ(parsed->sweep.averageSeconds, c.average);
        EXPECT_DOUBLE_EQ(parsed->sweep.steadyLimits.maxRateKPerMin, c.maxRate);
        EXPECT_DOUBLE_EQ(parsed->sweep.steadyLimits.windowSeconds, c.window);
        EXPECT_EQ(parsed->outDir, "d");
        EXPECT_EQ(parsed->board.description, c.description);
        EXPECT_EQ(parsed->board.serial, c.serial);
        EXPECT_EQ(parsed->board.location, c.location);
        EXPECT_DOUBLE_EQ(parsed->board.timeoutSeconds, c.timeout);
    }
}

TEST(SweepArguments, BadUsageIsNamed) {
    // Lines with a missing, bad or unknown option; each maps to the exact error text. Points must
    // be 3 to 256, settle whole seconds 0 to 255, and "nan" fails the timeout range check.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--settle 2 --out d", "--points is required"},
        {"--points 10 --out d", "--settle is required"},
        {"--points 10 --settle 2", "--out is required"},
        {"--points 2 --settle 2 --out d", "bad --points '2': a whole number from 3 to 256"},
        {"--points 257 --settle 2 --out d", "bad --points '257': a whole number from 3 to 256"},
        {"--points ten --settle 2 --out d", "bad --points 'ten': a whole number from 3 to 256"},
        {"--points 10 --settle 2 --out d --u-heat -1", "bad --u-heat '-1': percent, 0 to 100"},
        {"--points 10 --settle 2 --out d --u-temp x", "bad --u-temp 'x': kelvin, 0 to 100"},
        {"--points 10 --settle 2 --out d --module", "--module needs a value"},
        {"--points 10 --settle 2 --out d --couples 0", "bad --couples '0': a whole number from 1"},
        {"--points 10 --settle -1 --out d", "bad --settle '-1': whole seconds from 0 to 255"},
        {"--points 10 --settle 2.5 --out d", "bad --settle '2.5': whole seconds from 0 to 255"},
        {"--points 10 --settle 2 --out d --source gen", "bad --source 'gen': GEN or LOAD"},
        {"--points 10 --settle 2 --out d --max-wait 0", "bad --max-wait '0': whole seconds from 1 to 3600"},
        {"--points 10 --settle 2 --out d --timeout 0", "bad --timeout '0': seconds, 0.1 to 3600"},
        {"--points 10 --settle 2 --out d --average -1", "bad --average '-1': seconds from 0 to 600"},
        {"--points 10 --settle 2 --out d --max-rate 0", "bad --max-rate '0': K/min from 0.001 to 100"},
        {"--points 10 --settle 2 --out d --window 1", "bad --window '1': seconds from 2 to 3600"},
        {"--points 10 --settle 2 --out d --timeout nan", "bad --timeout 'nan': seconds, 0.1 to 3600"},
        {"--points 10 --settle 2 --out d --location 0xZZ", "bad --location '0xZZ': a decimal or 0x-hexadecimal number"},
        {"--points 10 --settle 2 --out d --serial", "--serial needs a value"},
        {"--points 10 --settle 2 --out d --verbose", "unknown option '--verbose'"},
        {"--points 10 --settle 2 --out d extra", "unknown option 'extra'"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(ParseSweepArguments(Words(line), &error));
        // The error text is compared in full, so rewording any message breaks this test.
        EXPECT_EQ(error, message);
    }
}

TEST(SweepArguments, WhatTheFiguresRestOn) {
    std::string error;
    const auto parsed = ParseSweepArguments(
        Words("--points 5 --settle 0 --out d --u-temp 0.2 --u-heat 2 --u-volt 0.05 --u-curr 0.3 --module TG~7 --couples 31"),
        &error);
    ASSERT_TRUE(parsed) << error;
    const AnalysisOptions& a = parsed->analysis;
    EXPECT_EQ(a.uTempK, 0.2);
    EXPECT_EQ(a.uHeatPct, 2);
    EXPECT_EQ(a.uVoltPct, 0.05);
    EXPECT_EQ(a.uCurrPct, 0.3);
    // "TG~7" arrives as a single word with a space, and the module id keeps it.
    EXPECT_EQ(a.moduleId, "TG 7");
    EXPECT_EQ(parsed->sweep.couples, 31);

    // The command line wins over the plan, the plan over the settings file, the file over nothing.
    const measure::InstrumentUncertainty plan{1, 1, 1, 1, 1}, settings{2, 2, 2, 2, 2};
    const ResolvedUncertainty both = ResolveUncertainty(a, plan, settings);
    EXPECT_EQ(both.u.temperatureK, 0.2);
    // No shunt uncertainty is set on this command line, so the plan's 1 beats the settings' 2.
    EXPECT_EQ(both.u.shuntPct, 1);
    // With no plan, the settings supply the value, and from records that source for each field.
    const ResolvedUncertainty file = ResolveUncertainty(AnalysisOptions{}, std::nullopt, settings);
    EXPECT_EQ(file.u.heatPct, 2);
    EXPECT_NE(file.from.find("heat_pct: settings file"), std::string::npos) << file.from;
    // With no source at all the value is 0, and from marks it as not entered.
    const ResolvedUncertainty none = ResolveUncertainty(AnalysisOptions{}, std::nullopt, std::nullopt);
    EXPECT_EQ(none.u.voltagePct, 0);
    EXPECT_NE(none.from.find("voltage_pct: not entered"), std::string::npos) << none.from;
}

TEST(SweepArguments, HelpNamesEveryOption) {
    // The usage text must mention every listed option and have an exit-codes section.
    const std::string usage = SweepUsage();
    for (const char* option : {"--points", "--settle", "--average", "--steady", "--max-wait", "--max-rate", "--window",
                               "--source", "--couples", "--out", "--module", "--u-temp", "--u-heat", "--u-volt",
                               "--u-curr", "--spacing",
                               "--description", "--serial", "--location", "--timeout", "Exit codes"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(Progress, BarFillsWithTheShareDoneAndKeepsItsWidth) {
    // Each case is (done, total, expected bar) at width 10. done is clamped to 0..total, and the
    // hash count rounds down: 1/3 gives 3 of 10. The count is padded to the width of the total, so
    // 5/10 shows " 5/10". A total of 0 draws an empty bar and does not divide by zero.
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {0, 10, "[..........]  0/10"},
        {5, 10, "[#####.....]  5/10"},
        {10, 10, "[##########] 10/10"},
        {12, 10, "[##########] 10/10"},
        {-1, 10, "[..........]  0/10"},
        {1, 3, "[###.......] 1/3"},
        {0, 0, "[..........] 0/0"},
    };
    for (const auto& [done, total, bar] : cases) EXPECT_EQ(ProgressBar(done, total, 10), bar) << done << "/" << total;
}

TEST(Progress, PlainOutputHasOneLineAStepAndNoControlCharacters) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream gives a FILE that writes into a buffer it grows itself, so the output can be
    // compared as a string.
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        // With false (not a terminal), Show prints one line only when the done count changes, so
        // the second Show with 0 writes nothing. Note always prints its own line.
        Progress progress(out, false);
        progress.Show(0, 3, "point 0 wait 2 s");
        progress.Show(0, 3, "point 0 wait 1 s");
        progress.Show(1, 3, "point 1 wait 2 s");
        progress.Note("stopped");
    }
    // buffer and size are only up to date after flush or close, so the stream is closed before
    // they are read. The buffer is then the caller's to free.
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(text, "0/3 point 0 wait 2 s\n1/3 point 1 wait 2 s\nstopped\n");
}

TEST(Progress, TerminalRedrawsOneLineAndEndsIt) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        // In terminal mode each Show redraws from a carriage return with a 30-wide bar, two spaces
        // and the text, then clears the rest of the line with ESC[K. A Note clears the line and
        // ends with a newline. Destroying the Progress ends the last bar with a newline.
        Progress progress(out, true);
        progress.Show(1, 2, "a");
        progress.Note("n");
        progress.Show(2, 2, "b");
    }
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    const std::string bar1 = ProgressBar(1, 2, 30);
    const std::string bar2 = ProgressBar(2, 2, 30);
    EXPECT_EQ(text, "\r" + bar1 + "  a\x1b[K\r\x1b[Kn\n\r" + bar2 + "  b\x1b[K\n");
}

}  // namespace
}  // namespace kelvara::cli
