// What the report puts where: the folder read, the curves and error bars, the pages cut.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "RunFolderFixture.h"
#include "report/ReportModel.h"
#include "report/ReportPages.h"
#include "report/RunFolderContents.h"

namespace kelvara::report {
namespace {

namespace fs = std::filesystem;

class ReportModelTest : public test::ScratchFolderTest {
protected:
    RunFolderContents Read(const std::vector<test::FixtureStep>& steps) {
        test::WriteFixtureFolder(dir_, steps);
        RunFolderReading reading = ReadRunFolder(dir_.string());
        EXPECT_TRUE(reading.contents) << reading.error;
        return reading.contents.value_or(RunFolderContents{});
    }
};

// The curves of a LOAD step are drawn at the module's terminals, U + I*RGen, where the analysis
// fitted its line: the line goes through the points. A GEN step's points are drawn as read.
TEST_F(ReportModelTest, EachStepsCurvesLieOnTheirFitLine) {
    const RunFolderContents folder = Read({{60, 20}, {90, 20, measure::Source::Load}});
    const std::vector<Block> blocks = CurveBlocks(folder);
    ASSERT_EQ(blocks.size(), 3u);  // heading, one row per step
    for (std::size_t step = 0; step < 2; ++step) {
        const ChartRow& row = std::get<ChartRow>(blocks[step + 1]);
        ASSERT_EQ(row.charts.size(), 2u);
        const Chart& iv = row.charts[0];
        ASSERT_EQ(iv.series.size(), 2u);
        const Series &points = iv.series[0], &fit = iv.series[1];
        ASSERT_EQ(points.x.size(), 6u);
        ASSERT_TRUE(fit.line);
        const double slope = (fit.y[1] - fit.y[0]) / (fit.x[1] - fit.x[0]);
        for (std::size_t i = 0; i < points.x.size(); ++i)
            EXPECT_NEAR(points.y[i], fit.y[0] + slope * (points.x[i] - fit.x[0]), 1e-3) << "step " << step + 1 << " point " << i;
        // Both axes take in the points and start at zero.
        EXPECT_EQ(iv.x.min, 0);
        EXPECT_EQ(iv.y.min, 0);
        for (std::size_t i = 0; i < points.x.size(); ++i) {
            EXPECT_LE(points.x[i], iv.x.max);
            EXPECT_LE(points.y[i], iv.y.max);
        }
        const Chart& pi = row.charts[1];
        for (std::size_t i = 0; i < points.x.size(); ++i) EXPECT_DOUBLE_EQ(pi.series[0].y[i], points.x[i] * points.y[i]);
    }
    EXPECT_NE(std::get<ChartRow>(blocks[2]).charts[0].yLabel.find("LOAD corrected"), std::string::npos);
}

TEST_F(ReportModelTest, ParametersOverTemperatureCarryTwiceTheirStandardUncertainty) {
    const RunFolderContents folder = Read({{60, 20}, {90, 20}, {120, 20}});
    const std::vector<Block> blocks = TemperatureBlocks(folder);
    ASSERT_EQ(blocks.size(), 5u);  // heading, Rint, S, K, ZT
    const ChartRow& rint = std::get<ChartRow>(blocks[1]);
    ASSERT_EQ(rint.charts.size(), 2u);
    for (const Chart& chart : rint.charts) {
        const Series& steps = chart.series[0];
        ASSERT_EQ(steps.yError.size(), 3u);
        for (std::size_t s = 0; s < 3; ++s) {
            EXPECT_DOUBLE_EQ(steps.y[s], std::stod(folder.results.Field(s, "Rint_ohm")));
            EXPECT_DOUBLE_EQ(steps.yError[s], 2 * std::stod(folder.results.Field(s, "u_Rint_ohm")));
            EXPECT_GE(steps.y[s] - steps.yError[s], chart.y.min);
            EXPECT_LE(steps.y[s] + steps.yError[s], chart.y.max);
        }
    }
    // Against Tm, module.csv's R(Tm) line is drawn through the steps it was fitted to.
    const Chart& againstTm = rint.charts[1];
    ASSERT_EQ(againstTm.series.size(), 2u);
    EXPECT_NEAR(againstTm.series[1].y.front(), againstTm.series[0].y.front(), 3 * againstTm.series[0].yError.front());

    EXPECT_TRUE(TemperatureBlocks(Read({{60, 20}})).empty()) << "one step has nothing to draw over temperature";
}

TEST_F(ReportModelTest, AnEmptyFigureShowsADashAndTheFilesReason) {
    const RunFolderContents folder = Read({{60, 20}});
    const std::vector<Block> blocks = ResultsBlocks(folder);
    const Table* table = nullptr;
    const Paragraph* why = nullptr;
    for (const Block& b : blocks) {
        if (const auto* t = std::get_if<Table>(&b)) table = t;
        if (const auto* p = std::get_if<Paragraph>(&b); p && p->lines.front() == "Empty figures and why:") why = p;
    }
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(folder.results.Field(0, "S_fit_V_per_K"), "") << "the fixture's dT does not vary";
    bool dashed = false;
    for (const auto& row : table->rows)
        if (row[0] == "S fit (check)") dashed = row[2] == "—";
    EXPECT_TRUE(dashed);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(why->lines[1].find("S_fit_V_per_K: "), std::string::npos);
}

TEST_F(ReportModelTest, ReadingTellsWhatIsWrongWithTheFolder) {
    test::WriteFixtureFolder(dir_, {{60, 20}});
    {
        // A kill can cut the last line short: that line alone is dropped.
        std::ofstream points(dir_ / "points.csv", std::ios::app);
        points << "1,7,255";
    }
    const RunFolderReading cut = ReadRunFolder(dir_.string());
    ASSERT_TRUE(cut.contents) << cut.error;
    EXPECT_EQ(cut.contents->points.rows.size(), 6u);
    EXPECT_FALSE(cut.contents->module) << "a single sweep has no module.csv";

    std::ofstream(dir_ / "results.csv") << "step,Uoc_V\n1,2.0\n2\n3,2.1\n";
    const RunFolderReading broken = ReadRunFolder(dir_.string());
    EXPECT_FALSE(broken.contents);
    EXPECT_NE(broken.error.find("results.csv: line 3 has 1 fields, not 2"), std::string::npos) << broken.error;

    std::ofstream(dir_ / "results.csv") << "time,value\n1,2\n";
    EXPECT_NE(ReadRunFolder(dir_.string()).error.find("no 'step' column"), std::string::npos);

    EXPECT_NE(ReadRunFolder((dir_ / "absent").string()).error.find("is not a folder"), std::string::npos);
}

int Lines(const Page& page) {
    int lines = 0;
    for (const Block& b : page) lines += BlockLines(b);
    return lines;
}

// A long table goes on over pages with its header and caption again; no page holds more than it
// can; a heading moves with what it heads; a row of charts is never cut.
TEST(Paginate, CutsTablesBetweenRowsAndKeepsHeadingsWithTheirBlock) {
    Table table{"Points", {"Step", "Point"}, {0.5, 0.5}, {}};
    for (int i = 0; i < 100; ++i) table.rows.push_back({"1", std::to_string(i) + (i % 10 == 0 ? "\nsecond line" : "")});
    const std::vector<Block> blocks = {Heading{"First"}, Paragraph{std::vector<std::string>(20, "text")}, Heading{"Curves"},
                                       ChartRow{{Chart{}}}, Heading{"Points"}, table};
    const int pageLines = 30;
    const std::vector<Page> pages = Paginate(blocks, pageLines);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        EXPECT_LE(Lines(pages[n]), pageLines) << "page " << n + 1;
        ASSERT_FALSE(pages[n].empty());
        EXPECT_FALSE(std::holds_alternative<Heading>(pages[n].back())) << "page " << n + 1 << " ends on a heading";
        for (const Block& b : pages[n])
            if (const auto* t = std::get_if<Table>(&b)) {
                EXPECT_EQ(t->header, table.header);
                EXPECT_EQ(t->caption, rows.empty() ? "Points" : "Points (continued)");
                rows.insert(rows.end(), t->rows.begin(), t->rows.end());
            }
    }
    EXPECT_EQ(rows, table.rows) << "every row once, in order";
    // The 20-line paragraph leaves no room for the heading and the charts: both open page 2.
    ASSERT_GE(pages.size(), 2u);
    ASSERT_EQ(pages[1].size() >= 2, true);
    EXPECT_EQ(std::get<Heading>(pages[1][0]).text, "Curves");
    EXPECT_TRUE(std::holds_alternative<ChartRow>(pages[1][1]));
}

TEST(WrapText, CutsAtSpacesWithinTheWidth) {
    const auto lines = WrapText("step 1: dT too steady to fit its slope; step 2: dT too steady", 20);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 20u) << l;
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, "step 1: dT too steady to fit its slope; step 2: dT too steady");
    EXPECT_EQ(WrapText("a-word-longer-than-the-width x", 5).front(), "a-word-longer-than-the-width");
}

}  // namespace
}  // namespace kelvara::report
