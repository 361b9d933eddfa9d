// "Report..." in the chart window: the PDF report of the folder the operator picks, written
// through the same code as kelvara-cli report; a folder that is not a result folder is said so.
#include "RecordingFixture.h"

#include <QDir>
#include <QToolButton>

#include "RunFixtures.h"

namespace kelvara::test {
namespace {

class ChartReport : public RecordingWindows {};

TEST_F(ChartReport, TheButtonWritesTheReportOfThePickedFolder) {
    for (int i = 0; i < 2; ++i) {
        const double uoc = 2.0 + i;
        const measure::SweepRun run = LineRun(measure::Source::Gen, uoc, 2.0, uoc / 2.0, 5, 60.0f + 20.0f * i, 25.0f);
        chart->AddRun(run, LineResults(run, uoc, 2.0, 60.0 + 20.0 * i, 25.0));
    }
    const QString folder = FilePath(QStringLiteral("session"));
    ASSERT_TRUE(chart->ExportSession(folder));
    ASSERT_NE(chart->btReport, nullptr);
    EXPECT_EQ(chart->btReport->objectName(), QStringLiteral("btReport"));

    dialogs->folders = {folder};
    chart->btReport->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("information")) << dialogs->messages[0].text.toStdString();
    const QString pdf = QDir(folder).filePath(QStringLiteral("report.pdf"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(pdf)) << dialogs->messages[0].text.toStdString();
    EXPECT_TRUE(ReadFileBytes(pdf).startsWith("%PDF-"));

    // A folder without the result files: nothing written, and the operator told what is missing.
    dialogs->messages.clear();
    const QString empty = FilePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    dialogs->folders = {empty};
    chart->btReport->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(QStringLiteral("results.csv, points.csv missing")))
        << dialogs->messages[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(empty).filePath(QStringLiteral("report.pdf"))));

    // Cancelled: nothing said.
    dialogs->messages.clear();
    chart->btReport->click();
    EXPECT_TRUE(dialogs->messages.empty());
}

}  // namespace
}  // namespace kelvara::test
