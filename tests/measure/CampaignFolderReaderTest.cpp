/*
 * Checks that a campaign folder exported through ResultFiles reads back through ReadCampaignFolder
 * as the same sweep runs. MakeRun builds a synthetic run, and the fixture's Write exports each run
 * as step s+1: first its points one by one, then its AnalyzeRun results row. Each test then reads
 * the folder and compares the runs, or the figures analysed from them. The cases cover an older
 * points.csv without the averaging columns, a run.json that restores the GEN shunt and the
 * uncertainties, a campaign killed part way through a step, and folders that are missing or hold a
 * foreign results.csv.
 */
#include "measure/CampaignFolderReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "measure/CsvFiles.h"
#include "measure/ResultFiles.h"
#include "measure/RunAnalysis.h"
#include "measure/RunRecord.h"

namespace kelvara::measure {
namespace {

using ::testing::HasSubstr;

// Needs points >= 2, because loadLevel divides by points - 1. Values go into the LOAD or GEN
// channel to match the source, and the other channel keeps its default.
SweepRun MakeRun(Source source, double hotSet, double dT, int points) {
    SweepRun run;
    run.source = source;
    run.couples = 71;
    run.hotSetC = hotSet;
    run.coldSetC = 20.5;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.index = i;
        // Spreads the level evenly from 0 to 255 using integer division; with points = 5 the
        // levels are 0, 63, 127, 191 and 255.
        p.loadLevel = static_cast<std::uint8_t>(i * 255 / (points - 1));
        // Only point 2 is unsettled, so the round trip sees both values of the flag.
        p.settled = i != 2;
        p.waitSeconds = 3.25 + i;
        p.samples = 3 + i;
        (source == Source::Load ? p.spread.ULoad : p.spread.UGen) = 0.0005 * (i + 1);
        (source == Source::Load ? p.spread.ILoad : p.spread.IGen) = 0.0002 * (i + 1);
        // Starts at -0.02 and rises by 0.01 a point, so the rate is signed and a sign lost on
        // export would be caught.
        p.dTRatePerMin = 0.01 * i - 0.02;
        p.values.Time = 1000u * i + 7;
        p.values.THot = static_cast<float>(20.5 + dT + 0.01 * i);
        p.values.TCold = 20.5f;
        const double amps = 0.1 * i + 0.013;
        // Volts fall linearly with amps, slope -1.5 from 0.0508 * dT at zero current; with dT =
        // 39.5 the voltage at zero current is 2.0066 V.
        const double volts = 0.0508 * dT - 1.5 * amps;
        (source == Source::Load ? p.values.ILoad : p.values.IGen) = static_cast<float>(amps);
        (source == Source::Load ? p.values.ULoad : p.values.UGen) = static_cast<float>(volts);
        p.values.QCold = static_cast<float>(0.8 * dT + 0.1 * amps);
        // The 1/3 has no short decimal form, so the exact comparison of QHot after reading shows
        // whether the text keeps enough digits.
        p.values.QHot = static_cast<float>(0.8 * dT + 0.2 * amps + 1.0 / 3.0);
        run.points.push_back(p);
    }
    return run;
}

class CampaignFolderReader : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes out of each other's folders, and removing
        // first clears anything left by a crashed earlier run.
        dir_ = std::filesystem::temp_directory_path() / ("kelvara-reader-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // An ASSERT failure inside this helper returns only from the helper, so callers go on and
    // their own checks then report the missing data.
    void Write(const std::vector<SweepRun>& runs) {
        ResultFiles files;
        ASSERT_TRUE(files.Open(dir_.string())) << files.Error();
        for (std::size_t s = 0; s < runs.size(); ++s) {
            for (std::size_t i = 0; i < runs[s].points.size(); ++i) ASSERT_TRUE(files.AddPoint(int(s) + 1, runs[s], i));
            ASSERT_TRUE(files.AddResults(int(s) + 1, runs[s], AnalyzeRun(runs[s])));
        }
    }

    std::filesystem::path dir_;
};

TEST_F(CampaignFolderReader, ExportedRunsReadBackAsTheyWereWritten) {
    const std::vector<SweepRun> runs = {MakeRun(Source::Gen, 60, 39.5, 5), MakeRun(Source::Load, 90.25, 69.5, 4)};
    Write(runs);
    const CampaignFolderReading reading = ReadCampaignFolder(dir_.string());
    ASSERT_TRUE(reading.error.empty()) << reading.error;
    ASSERT_EQ(reading.runs.size(), 2u);
    for (std::size_t s = 0; s < runs.size(); ++s) {
        const SweepRun& a = runs[s];
        const SweepRun& b = reading.runs[s];
        EXPECT_EQ(b.source, a.source);
        EXPECT_EQ(b.hotSetC, a.hotSetC);
        EXPECT_EQ(b.coldSetC, a.coldSetC);
        EXPECT_EQ(b.couples, a.couples);
        ASSERT_EQ(b.points.size(), a.points.size());
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            const SweepPoint &p = a.points[i], &q = b.points[i];
            EXPECT_EQ(q.loadLevel, p.loadLevel);
            EXPECT_EQ(q.settled, p.settled);
            EXPECT_EQ(q.waitSeconds, p.waitSeconds);
            EXPECT_EQ(q.values.Time, p.values.Time);
            EXPECT_EQ(q.samples, p.samples);
            // Spreads, volts and amps are compared through the Point* helpers, because which
            // channel holds them depends on the run's source.
            EXPECT_DOUBLE_EQ(PointVoltsSpread(q, b.source), PointVoltsSpread(p, a.source));
            EXPECT_DOUBLE_EQ(PointAmpsSpread(q, b.source), PointAmpsSpread(p, a.source));
            EXPECT_NEAR(q.dTRatePerMin, p.dTRatePerMin, 1e-12);
            EXPECT_EQ(q.values.THot, p.values.THot);
            EXPECT_EQ(q.values.QHot, p.values.QHot);
            EXPECT_EQ(PointVolts(q, b.source), PointVolts(p, a.source));
            EXPECT_EQ(PointAmps(q, b.source), PointAmps(p, a.source));
        }
        // Equal analysis of the written and the read run shows that the fit inputs survived, not
        // just the fields checked above.
        EXPECT_EQ(*AnalyzeRun(b).S.value, *AnalyzeRun(a).S.value);
    }
}

// Replaces points.csv with a header cut off before its ",samples," column and two rows of 14
// fields; each point read this way counts as one sample.
TEST_F(CampaignFolderReader, AFolderWrittenBeforeThePointsWereAveragedStillReads) {
    Write({MakeRun(Source::Gen, 60, 39.5, 3)});
    const std::string header = PointsCsvHeader();
    std::ofstream(dir_ / "points.csv") << header.substr(0, header.find(",samples,")) << "\n"
                                       << "1,1,0,1,3,5,90,20,56,56,3.5,0,0,0\n1,2,127,1,3,6,90,20,56,56,3.4,0.5,1.7,0\n";
    const CampaignFolderReading reading = ReadCampaignFolder(dir_.string());
    ASSERT_TRUE(reading.error.empty()) << reading.error;
    ASSERT_EQ(reading.runs.size(), 1u);
    ASSERT_EQ(reading.runs[0].points.size(), 2u);
    EXPECT_EQ(reading.runs[0].points[1].samples, 1);
    EXPECT_EQ(reading.runs[0].points[1].values.UGen, 3.4f);
}

// A LOAD run is analysed at the module's terminals with the GEN shunt, and its uncertainties with
// the instruments' entered values: both come back from run.json, so a reloaded campaign shows the
// figures it was measured with.
TEST_F(CampaignFolderReader, LoadRunsAndUncertaintiesComeBackWithRunJson) {
    SweepRun run = MakeRun(Source::Load, 90.25, 69.5, 6);
    run.uncertainty = {0.2, 2, 0.1, 0.1, 0.1};
    // Every point records a 0.32 ohm GEN shunt and run.json's board carries the same value, so
    // both analyses use one shunt.
    for (auto& p : run.points) p.values.RGen = 0.32f;
    Write({run});
    RunRecord record;
    record.board.rGenOhm = 0.32f;
    record.uncertainty = run.uncertainty;
    std::ofstream(dir_ / "run.json") << RunRecordJson(record);

    const CampaignFolderReading reading = ReadCampaignFolder(dir_.string());
    ASSERT_TRUE(reading.error.empty()) << reading.error;
    ASSERT_EQ(reading.runs.size(), 1u);
    const RunResults before = AnalyzeRun(run), after = AnalyzeRun(reading.runs[0]);
    EXPECT_TRUE(after.loadCorrected);
    // Loops over pointers to members, comparing each figure to within a relative 1e-6 of the value
    // computed before export.
    for (auto figure : {&RunResults::R, &RunResults::uR, &RunResults::uZT, &RunResults::balanceFrac}) {
        ASSERT_TRUE((after.*figure).has_value());
        EXPECT_NEAR(*(after.*figure).value, *(before.*figure).value, 1e-6 * std::fabs(*(before.*figure).value));
    }
}

// The appended second step has no results row and its last line is cut short, so only the first
// step's five points may come back.
TEST_F(CampaignFolderReader, AKilledCampaignReadsUpToItsLastWholeStepAndBadFoldersAreNamed) {
    Write({MakeRun(Source::Gen, 60, 39.5, 5)});
    {
        // The second step's points, the last one cut short by the kill, and no results row.
        std::ofstream points(dir_ / "points.csv", std::ios::app);
        // The first appended line is a whole row; the second stops in the middle of a field with
        // no newline, as a killed writer would leave it.
        points << "2,1,0,1,3,5,90,20,56,56,3.5,0,0,0,1,,,\n2,2,28,1,3,6,90,2";
    }
    const CampaignFolderReading reading = ReadCampaignFolder(dir_.string());
    ASSERT_TRUE(reading.error.empty()) << reading.error;
    ASSERT_EQ(reading.runs.size(), 1u);
    EXPECT_EQ(reading.runs[0].points.size(), 5u);

    // The absent subfolder is never created, so results.csv cannot be opened.
    EXPECT_THAT(ReadCampaignFolder((dir_ / "absent").string()).error, HasSubstr("results.csv: cannot be read"));
    // A header the reader does not recognise makes the folder foreign rather than unreadable.
    std::ofstream(dir_ / "results.csv") << "a,b,c\n";
    EXPECT_THAT(ReadCampaignFolder(dir_.string()).error, HasSubstr("results.csv: not a campaign file"));
}

}  // namespace
}  // namespace kelvara::measure
