// Pictures for the docs, taken from the window against the simulated board: the chart window's
// table after a sweep (the maximum-power point and the uncertainties) and the campaign's figures
// against the mean temperature with their error bars. Run under Xvfb with QT_QPA_PLATFORM=xcb and
// KELVARA_SCREENSHOT_DIR set; skipped otherwise.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <chrono>

#include "WindowOnSimulator.h"
#include "ui/campaign/CampaignDtChart.h"
#include "ui/campaign/CampaignPanel.h"
#include "ui/recording/RunTable.h"
#include "ui/recording/RunsPanel.h"
#include "ui/recording/SweepTiming.h"
#include "ui/uChartTessel.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;

void Save(QWidget& widget, const QString& folder, const char* name) {
    QTest::qWait(300);   // the charts' last repaint
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    ASSERT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

// The table scrolled so that the column of this title is the first one shown: from the far right
// back to it, which leaves it at the left edge.
void ScrollTo(TfrmChart& chart, const char* title) {
    const auto& header = recording::RunTableHeader();
    const int column = static_cast<int>(std::find(header.begin(), header.end(), title) - header.begin());
    auto* table = chart.pnRuns->Table();
    table->scrollTo(table->model()->index(0, table->model()->columnCount() - 1));
    table->scrollTo(table->model()->index(0, column));
}

TEST(WindowScreenshots, ChartTableAndCampaignAgainstTm) {
    const QByteArray folder = qgetenv("KELVARA_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "set KELVARA_SCREENSHOT_DIR to write the pictures";
    const QString shots = QString::fromLocal8Bit(folder);
    recording::SetSweepSecond(100ms);
    TfrmChart chart;   // outlives the window, as in the program
    WindowOnSimulator bench;
    std::string error;
    ASSERT_TRUE(bench.Open(&error, [](km7240sim::SimulatorOptions& o) {
        o.noise = 1;
        o.runRegulators = true;
        o.bench.regulatorTimeConstant = 0.3;
        o.bench.driftTimeConstant = 4;
    })) << error;
    TfrmMainTessel& window = *bench.window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.btVAX->isEnabled() && window.Session()->Identity().limits; }, 20000));
    window.SetChart(&chart);
    chart.show();
    chart.resize(1280, 720);
    window.edPointsCount->setValue(10);
    window.cbSteadyState->setChecked(true);   // the blocks are still warming up: each point waits for steady
    window.btVAX->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.SweepRunning() == 0 && window.btVAX->text() == QStringLiteral("GO"); }, 120000));
    recording::SetSweepSecond(1000ms);
    chart.pnRuns->Table()->selectRow(0);
    ScrollTo(chart, "Pmax meas [W]");
    Save(chart, shots, "screenshot-chart-table-mpp.png");
    ScrollTo(chart, "u(Uoc) [V]");
    Save(chart, shots, "screenshot-chart-table-u.png");

    chart.btCampaign->setChecked(true);
    auto* panel = chart.findChild<ui::CampaignPanel*>();
    ASSERT_NE(panel, nullptr);
    measure::CampaignPlan plan;
    plan.points = 6;
    plan.settleSeconds = 1;
    plan.toleranceK = 2;
    plan.reachTimeoutSeconds = 120;
    plan.steps = {{40, 20}, {60, 20}, {80, 20}, {100, 20}};
    panel->SetPlan(plan);
    QSignalSpy finished(panel, &ui::CampaignPanel::finished);
    ASSERT_TRUE(panel->Start()) << panel->lbCampaignProgress->text().toStdString();
    ASSERT_TRUE(finished.wait(600000));
    EXPECT_EQ(panel->Runs().size(), plan.steps.size()) << panel->lbCampaignProgress->text().toStdString();
    chart.findChild<QTabWidget*>()->setCurrentWidget(panel->DtChart());
    panel->DtChart()->cbFigure->setCurrentIndex(2);   // R
    panel->DtChart()->cbAxis->setCurrentIndex(1);     // against Tm
    Save(chart, shots, "screenshot-campaign-against-tm.png");
}

}  // namespace
}  // namespace kelvara::test
