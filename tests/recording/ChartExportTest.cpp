// Exporting the chart window's runs: results.csv and points.csv in the chosen folder, the runs as
// steps 1, 2, ... in the order measured; every earlier export kept aside, a failure reported with
// nothing lost.
#include "RecordingFixture.h"

#include <QDir>
#include <QFile>
#include <QToolButton>

#include "RunFixtures.h"
#include "measure/CampaignPlan.h"
#include "measure/CsvFiles.h"
#include "ui/recording/RunsPanel.h"
#include "measure/ResultExport.h"

namespace kelvara::test {
namespace {

// Fixture that fills the chart window with straight-line runs and reads the exported CSV files
// back as lines.
class ChartExport : public RecordingWindows {
protected:
    // Run i takes uoc = 2 + i and a hot value of 60 + 20·i; the same numbers go to LineResults, so
    // each run's results match its points and rows can be told apart.
    void AddRuns(int count, std::size_t points) {
        for (int i = 0; i < count; ++i) {
            const double uoc = 2.0 + i;
            const measure::SweepRun run = LineRun(measure::Source::Gen, uoc, 2.0, uoc / 2.0, points, 60.0f + 20.0f * i, 25.0f);
            chart->AddRun(run, LineResults(run, uoc, 2.0, 60.0 + 20.0 * i, 25.0));
        }
    }
    // Empty parts are dropped, so a trailing newline adds no line. A file that cannot be opened
    // gives an empty list, which then fails the size checks.
    static QStringList Lines(const QString& name) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(ChartExport, TheButtonWritesBothFilesForEveryRun) {
    AddRuns(3, 5);
    const QString folder = FilePath(QStringLiteral("session/new"));   // made when missing
    dialogs->folders = {folder};
    chart->pnRuns->ExportButton()->click();
    // The message is built only when the assertion fails, and only then does messages[0] exist.
    ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages[0].text.toStdString();

    const QStringList results = Lines(QDir(folder).filePath(QStringLiteral("results.csv")));
    // One header plus one row per run, with steps numbered 1 to 3 in the order the runs were
    // added.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0].toStdString(), measure::ResultsCsvHeader());
    for (int step = 1; step <= 3; ++step) EXPECT_TRUE(results[step].startsWith(QString::number(step) + ',')) << step;

    const QStringList points = Lines(QDir(folder).filePath(QStringLiteral("points.csv")));
    // Three runs of five points each: rows 1 to 5 belong to step 1 and rows 11 to 15 to step 3.
    ASSERT_EQ(points.size(), 1 + 3 * 5);
    EXPECT_EQ(points[0].toStdString(), measure::PointsCsvHeader());
    EXPECT_TRUE(points[1].startsWith(QStringLiteral("1,")));
    EXPECT_TRUE(points[15].startsWith(QStringLiteral("3,")));

    // Cancelling the folder dialog writes nothing and says nothing.
    chart->pnRuns->ExportButton()->click();
    // The single queued folder was used up by the first click, so this click acts as a cancelled
    // dialog.
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(ChartExport, EveryEarlierExportIsKeptUnderANumberedBackup) {
    const QDir folder(FilePath(QStringLiteral("out")));
    std::vector<QByteArray> exports;
    // Each pass adds one run, so the exports hold one, two and three runs. The first two must
    // survive as results.bak and results.1.bak.
    for (int i = 0; i < 3; ++i) {
        AddRuns(1, 3);
        ASSERT_TRUE(chart->ExportSession(folder.path()));
        exports.push_back(ReadFileBytes(folder.filePath(QStringLiteral("results.csv"))));
    }
    // Header plus the three runs of the last export.
    EXPECT_EQ(Lines(folder.filePath(QStringLiteral("results.csv"))).size(), 4);
    EXPECT_EQ(ReadFileBytes(folder.filePath(QStringLiteral("results.bak"))), exports[0]);
    EXPECT_EQ(ReadFileBytes(folder.filePath(QStringLiteral("results.1.bak"))), exports[1]);
    // results, points and plan: each file and its two backups.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 9) << folder.entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// The export is a campaign folder like the CLI's: its plan.json takes the same runs again.
TEST_F(ChartExport, ThePlanBesideTheRunsReadsBackAsTheirCampaign) {
    measure::SweepRun stopped = LineRun(measure::Source::Load, 2.0, 2.0, 1.0, 4, 70.0f, 20.0f);
    measure::SweepRun full = LineRun(measure::Source::Load, 3.0, 2.0, 1.5, 7, 110.5f, 15.0f);
    stopped.hotSetC = 70;
    stopped.coldSetC = 20;
    full.hotSetC = 110.5;
    full.coldSetC = 15;
    // Only the first run is added with the extra true and 7 arguments; the plan below must still
    // take its point count from the full run.
    chart->AddRun(stopped, LineResults(stopped, 2.0, 2.0, 70.0, 20.0), true, 7);
    chart->AddRun(full, LineResults(full, 3.0, 2.0, 110.5, 15.0));
    const QDir folder(FilePath(QStringLiteral("again")));
    ASSERT_TRUE(chart->ExportSession(folder.path()));

    const measure::PlanReading reading = measure::ReadPlanFile(folder.filePath(QStringLiteral("plan.json")).toStdString());
    ASSERT_TRUE(reading.plan) << reading.error;
    const measure::CampaignPlan& plan = *reading.plan;
    EXPECT_EQ(plan.source, measure::Source::Load);
    EXPECT_EQ(plan.points, 7);   // what the full run took, not the stopped one
    ASSERT_EQ(plan.steps.size(), 2u);
    // Steps keep the order the runs were added, and each step's temperatures come from that run's
    // hotSetC and coldSetC.
    EXPECT_DOUBLE_EQ(plan.steps[0].hotC, stopped.hotSetC);
    EXPECT_DOUBLE_EQ(plan.steps[0].coldC, stopped.coldSetC);
    EXPECT_DOUBLE_EQ(plan.steps[1].hotC, full.hotSetC);
    EXPECT_DOUBLE_EQ(plan.steps[1].coldC, full.coldSetC);
    // A plan read back from an export must pass the check that needs no board, with nothing
    // reported.
    EXPECT_TRUE(measure::CheckPlanWithoutBoard(plan).empty());
}

TEST_F(ChartExport, AFolderThatCannotBeMadeIsReportedAndTheRunsStay) {
    AddRuns(2, 3);
    QFile blocker(FilePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file stands where a parent folder must be made, so creating the folder fails.
    // Exactly one error naming that path is expected, and both runs stay in the chart.
    EXPECT_FALSE(chart->ExportSession(FilePath(QStringLiteral("plain-file/inside"))));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(QStringLiteral("plain-file"))) << dialogs->messages[0].text.toStdString();
    EXPECT_EQ(chart->Runs().size(), 2u);
}

TEST(SessionExportTest, NoRunsNoFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // With no runs the export returns non-empty text, meaning it failed, and it writes no
    // results.csv.
    EXPECT_FALSE(measure::ExportSession(folder.path().toStdString(), {}).empty());
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("results.csv"))));
}

}  // namespace
}  // namespace kelvara::test
