// The History window over a data folder of its own: the index made from the folders when it is
// missing, the filter, and runs of two days drawn in the chart window, each with its date and
// module in its legend entry.
#include "ui/history/HistoryWindow.h"

#include <gtest/gtest.h>

#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QScatterSeries>
#include <QTableWidget>

#include "../report/RunFolderFixture.h"
#include "../support/TempDir.h"
#include "ui/recording/AxisScrollChartView.h"
#include "ui/uChartTessel.h"

namespace kelvara::ui {
namespace {

namespace fs = std::filesystem;

// A result folder of the measurement layer's writers, started on `startUtc` for `module`.
void WriteFolder(const fs::path& dir, const std::string& startUtc, const std::string& module,
                 const std::vector<test::FixtureStep>& steps) {
    test::WriteFixtureFolder(dir, steps);
    std::ofstream(dir / "run.json") << R"({"start_utc":")" << startUtc << R"(","module":{"id":")" << module << R"("}})";
}


class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFolder(sessions.path() / "2026-12-14_09-00-00", "2026-12-14T09:00:00Z", "TEG-A", {{80, 20}});
        WriteFolder(sessions.path() / "2026-12-18_14-30-00", "2026-12-18T14:30:00Z", "TEG-B", {{50, 20}, {110, 20}});
    }
    test::TempDir data, sessions;
    TfrmChart chart;
    HistoryWindow window{data.path() / "history.sqlite", sessions.path(), [this] { return &chart; }};
};

TEST_F(HistoryWindowTest, IndexMadeFromFoldersAndFilteredByModule) {
    ASSERT_FALSE(fs::exists(data.path() / "history.sqlite"));
    ASSERT_TRUE(window.Reload()) << window.lbHistoryStatus->text().toStdString();
    EXPECT_TRUE(fs::exists(data.path() / "history.sqlite"));
    EXPECT_TRUE(window.lbHistoryStatus->text().contains(QStringLiteral("made anew")));
    ASSERT_EQ(window.tbHistory->rowCount(), 2);
    EXPECT_EQ(window.tbHistory->item(0, 1)->text(), QStringLiteral("TEG-B"));   // newest first
    EXPECT_EQ(window.tbHistory->item(0, 3)->text(), QStringLiteral("2"));       // steps
    EXPECT_EQ(window.tbHistory->item(1, 1)->text(), QStringLiteral("TEG-A"));

    ASSERT_EQ(window.cbHistoryModule->count(), 3);   // every module, TEG-A, TEG-B
    window.cbHistoryModule->setCurrentText(QStringLiteral("TEG-A"));
    ASSERT_EQ(window.tbHistory->rowCount(), 1);
    EXPECT_EQ(window.tbHistory->item(0, 1)->text(), QStringLiteral("TEG-A"));

    // A third folder appears on Refresh, and the chosen module stays chosen.
    WriteFolder(sessions.path() / "2026-12-19_10-00-00", "2026-12-19T10:00:00Z", "TEG-A", {{60, 20}});
    ASSERT_TRUE(window.Reload());
    EXPECT_EQ(window.cbHistoryModule->currentText(), QStringLiteral("TEG-A"));
    EXPECT_EQ(window.tbHistory->rowCount(), 2);
}

TEST_F(HistoryWindowTest, RunsOfTwoDaysReachTheChartEachLabelledWithDateAndModule) {
    ASSERT_TRUE(window.Reload());
    EXPECT_FALSE(window.ShowSelectedInChart()) << "nothing selected yet";
    EXPECT_TRUE(chart.Runs().empty());

    window.tbHistory->selectAll();
    ASSERT_TRUE(window.ShowSelectedInChart()) << window.lbHistoryStatus->text().toStdString();
    ASSERT_EQ(chart.Runs().size(), 3u);   // one sweep and a campaign's two steps
    EXPECT_DOUBLE_EQ(chart.Runs()[0].run.hotSetC, 50);
    EXPECT_DOUBLE_EQ(chart.Runs()[2].run.hotSetC, 80);

    QStringList labels;
    for (int i = 1; i <= 3; ++i) {
        QScatterSeries* points = nullptr;
        for (QAbstractSeries* s : chart.Chart1->chart()->series())
            if (s->objectName() == QStringLiteral("Run%1Points").arg(i)) points = qobject_cast<QScatterSeries*>(s);
        ASSERT_NE(points, nullptr) << i;
        labels << points->name();
    }
    EXPECT_TRUE(labels[0].startsWith(QStringLiteral("2026-12-18 TEG-B, GEN, dT 30"))) << labels[0].toStdString();
    EXPECT_TRUE(labels[1].startsWith(QStringLiteral("2026-12-18 TEG-B, GEN, dT 90"))) << labels[1].toStdString();
    EXPECT_TRUE(labels[2].startsWith(QStringLiteral("2026-12-14 TEG-A, GEN, dT 60"))) << labels[2].toStdString();
}

TEST_F(HistoryWindowTest, FolderThatNoLongerReadsIsNamedAndTheOthersAreStillShown) {
    ASSERT_TRUE(window.Reload());
    fs::remove(sessions.path() / "2026-12-14_09-00-00" / "points.csv");
    window.tbHistory->selectAll();
    EXPECT_FALSE(window.ShowSelectedInChart());
    EXPECT_EQ(chart.Runs().size(), 2u);
    EXPECT_TRUE(window.lbHistoryStatus->text().contains(QStringLiteral("points.csv")))
        << window.lbHistoryStatus->text().toStdString();
}

}  // namespace
}  // namespace kelvara::ui
