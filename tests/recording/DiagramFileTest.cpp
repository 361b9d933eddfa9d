// The *.vtxt diagram file: what Save writes and what Load accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/recording/DiagramFile.h"

namespace rec = kelvara::recording;

namespace {

// AwkwardDiagram builds a LOAD diagram from float readings widened to double, so a round trip only
// passes if each written number reads back to the identical double; the current is computed in
// float before widening, e.g. -2.5f gives -2500/7 rounded to float precision.
rec::VoltAmpDiagram AwkwardDiagram() {
    rec::VoltAmpDiagram d;
    d.source = rec::kSourceLoad;
    d.time = "17-12-2026 03:14:05";
    // Single-precision values as the board gives them, including ones with long decimal forms.
    for (float u : {0.1f, 1.0f / 3.0f, 1e-7f, -2.5f, 12345.678f, 0.0f}) {
        d.points.push_back({static_cast<double>(u), static_cast<double>(u * 1000.0f / 7.0f)});
    }
    return d;
}

// Appends `end` after every line including the last, so the text always ends with a line break; an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines, const char* end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

}  // namespace

TEST(DiagramFile, WritesHeaderAndOneLinePerPoint) {
    rec::VoltAmpDiagram d;
    d.source = rec::kSourceGen;
    d.time = "01-02-2026 09:05:00";
    d.points = {{1.5, 250.0}, {0.25, 12.5}};
    // The P column is U times I: 1.5*250 = 375 and 0.25*12.5 = 3.125, printed without trailing
    // zeros.
    EXPECT_EQ(rec::DiagramLines(d, '.'), (std::vector<std::string>{"Source\tGEN", "Time\t01-02-2026 09:05:00",
                                                                    "U [V]\tI [mA]\tP [mW]", "1.5\t250\t375",
                                                                    "0.25\t12.5\t3.125"}));
    // Index 4 is the second point: with ',' only the decimal separator changes, while the fields
    // stay tab-separated.
    EXPECT_EQ(rec::DiagramLines(d, ',')[4], "0,25\t12,5\t3,125");
}

TEST(DiagramFile, ReadsBackExactlyWhatItWrote) {
    const rec::VoltAmpDiagram original = AwkwardDiagram();
    // All four combinations of decimal separator and line ending must parse back to an equal
    // diagram, so the parser has to accept either without being told which one was written.
    for (char separator : {'.', ','}) {
        for (const char* end : {"\r\n", "\n"}) {
            const rec::DiagramParseResult parsed = rec::ParseDiagram(Joined(rec::DiagramLines(original, separator), end));
            ASSERT_TRUE(parsed.diagram) << parsed.error;
            EXPECT_EQ(*parsed.diagram, original) << "separator " << separator;
        }
    }
    // With no points the three header lines are still written, and they alone must parse to a
    // diagram with an empty point list.
    rec::VoltAmpDiagram empty = original;
    empty.points.clear();
    const rec::DiagramParseResult parsed = rec::ParseDiagram(Joined(rec::DiagramLines(empty, '.'), "\r\n"));
    ASSERT_TRUE(parsed.diagram) << parsed.error;
    EXPECT_EQ(*parsed.diagram, empty);
}

TEST(DiagramFile, RefusesMalformedFilesNamingTheLine) {
    const std::string head = "Source\tGEN\r\nTime\t17-12-2026 03:14:05\r\nU [V]\tI [mA]\tP [mW]\r\n";
    struct Case {
        const char* name;
        std::string content;
        const char* errorPart;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "column header"},
        {"a telemetry log", "SysTime\tTime\tTHot\r\n14:05:09.123\t1\t2\r\nx\r\n", "line 1"},
        {"unknown source", "Source\tHOT\r\nTime\t17-12-2026 03:14:05\r\nU [V]\tI [mA]\tP [mW]\r\n", "line 1"},
        {"time missing", "Source\tGEN\r\nU [V]\tI [mA]\tP [mW]\r\n1\t2\t2\r\n", "line 2"},
        {"time malformed", "Source\tGEN\r\nTime\t17/12/2026 3:14\r\nU [V]\tI [mA]\tP [mW]\r\n", "line 2"},
        {"columns renamed", "Source\tGEN\r\nTime\t17-12-2026 03:14:05\r\nU\tI\tP\r\n", "line 3"},
        {"two fields", head + "1.5\t250\r\n", "line 4"},
        {"four fields", head + "1.5\t250\t375\t1\r\n", "line 4"},
        {"text for a number", head + "1.5\t250\t375\r\nabc\t1\t1\r\n", "line 5"},
        {"trailing junk", head + "1.5x\t250\t375\r\n", "line 4"},
        {"blank inside the number", head + "1.5\t 250\t375\r\n", "line 4"},
        {"infinite", head + "INF\t250\t375\r\n", "line 4"},
        {"not a number", head + "1\tnan\t1\r\n", "line 4"},
        {"too large for a float", head + "1e39\t1\t1\r\n", "line 4"},
        {"empty line between points", head + "1\t1\t1\r\n\r\n2\t2\t4\r\n", "line 5"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 1"},
        {"too large", head + std::string(rec::kMaxDiagramFileBytes, '1'), "too large"},
    };
    for (const Case& c : cases) {
        const rec::DiagramParseResult parsed = rec::ParseDiagram(c.content);
        EXPECT_FALSE(parsed.diagram) << c.name;
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << c.name << ": " << parsed.error;
    }
}

// Empty lines are tolerated only at the end, and a comma and a dot may mix within one file.
TEST(DiagramFile, TrailingEmptyLinesAndEitherSeparatorAreAccepted) {
    const rec::DiagramParseResult parsed =
        rec::ParseDiagram("Source\tLOAD\nTime\t01-01-2027 00:00:00\nU [V]\tI [mA]\tP [mW]\n0,5\t-1.25e2\t0\n\n\r\n");
    ASSERT_TRUE(parsed.diagram) << parsed.error;
    EXPECT_EQ(parsed.diagram->source, rec::kSourceLoad);
    ASSERT_EQ(parsed.diagram->points.size(), 1u);
    // The file's P of 0 does not equal 0.5 * -125, and the file is still accepted, so P is not
    // checked against U*I; -1.25e2 reads as -125.
    EXPECT_EQ(parsed.diagram->points[0], (rec::VoltAmpPoint{0.5, -125.0}));
}
