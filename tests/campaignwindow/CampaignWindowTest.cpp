/*
 * Exercises the campaign plan dialog and the Campaign panel without a real board. The dialog tests
 * edit, save and reload steps, then check how a bad plan or a bad plan file is refused while the
 * current plan stays. The panel tests share a fixture that drives a FollowingBench with a
 * setpoint-limits callback and a 20 ms plan second. They cover a full run with its chart, session
 * folder, export and reload, and a run refused before start or stopped while running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <filesystem>

#include "FollowingBench.h"
#include "ui/campaign/CampaignDtChart.h"
#include "ui/campaign/CampaignPanel.h"
#include "ui/campaign/CampaignPlanDialog.h"

namespace kelvara::ui {
namespace {

using ::testing::HasSubstr;
using measure::testing::FollowingBench;

// Turns the steps into plain (hot, cold) pairs, so two plans can be compared with a single
// EXPECT_EQ.
std::vector<std::pair<double, double>> Steps(const measure::CampaignPlan& plan) {
    std::vector<std::pair<double, double>> steps;
    for (const auto& s : plan.steps) steps.emplace_back(s.hotC, s.coldC);
    return steps;
}

TEST(CampaignPlanDialog, StepsAreAddedRemovedAndReorderedAndABadPlanIsRefusedByStepAndField) {
    CampaignPlanDialog dialog;
    dialog.SetPlan(measure::ExamplePlan());  // 60, 90, 120 over 20
    dialog.btAddStep->click();               // 140 over 20
    // The step buttons work on the selected row, so a row is selected before each move or removal.
    dialog.twSteps->selectRow(0);
    dialog.btStepDown->click();              // 90, 60, 120, 140
    dialog.btStepDown->click();              // 90, 120, 60, 140
    dialog.twSteps->selectRow(3);
    dialog.btRemoveStep->click();            // 90, 120, 60
    dialog.dsTolerance->setValue(0.25);
    auto plan = dialog.Plan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(Steps(*plan), (std::vector<std::pair<double, double>>{{90, 20}, {120, 20}, {60, 20}}));
    EXPECT_EQ(plan->toleranceK, 0.25);

    // The saved file is loaded into a dialog reset to the example plan, so a match shows the file
    // carried the new order and the 0.25 K tolerance.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plan.json"));
    ASSERT_TRUE(dialog.SavePlan(file));
    dialog.SetPlan(measure::ExamplePlan());
    ASSERT_TRUE(dialog.LoadPlan(file));
    EXPECT_EQ(Steps(*dialog.Plan()), Steps(*plan));
    EXPECT_EQ(dialog.Plan()->toleranceK, 0.25);

    // The message below names a HOT limit of 100, so step 2 at 120 is out of range; accept() then
    // leaves the dialog open and names both the step (counted from 1) and the field.
    dialog.SetLimits(measure::SetpointLimits{20, 100, 5, 80});
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_THAT(dialog.lbPlanProblem->text().toStdString(), HasSubstr("step 2: hot_C 120 is above the board's HOT limit 100"));
    dialog.twSteps->item(0, 1)->setText(QStringLiteral("cold"));
    dialog.accept();
    EXPECT_THAT(dialog.lbPlanProblem->text().toStdString(), HasSubstr("step 1: cold_C \"cold\" is not a number"));
    // "20,5" is accepted and read as 20.5, so a comma works as the decimal separator. With row 2's
    // hot value cut to 95, under the limit of 100, the plan now passes.
    dialog.twSteps->item(0, 1)->setText(QStringLiteral("20,5"));
    dialog.twSteps->item(1, 0)->setText(QStringLiteral("95"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Plan()->steps[0].coldC, 20.5);
}

// The files that crashed or hung the reader: the dialog says what is wrong and keeps its plan.
TEST(CampaignPlanDialog, AFileBuiltToBreakTheReaderIsRefusedAndThePlanStays) {
    QTemporaryDir dir;
    // Writes the text to a file in the temporary folder and returns its path for a case.
    auto file = [&](const char* name, const std::string& text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    };
    const QString pipe = dir.filePath(QStringLiteral("pipe.json"));
    // Opening a FIFO for reading blocks until a writer appears, so the loader has to refuse it by
    // file type before it reads.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // Each case pairs a file with the text its refusal must contain: a number out of double range,
    // 70000 opening brackets against the 16-level limit, a duplicate key, a FIFO, an endless
    // device and a folder.
    const std::pair<QString, const char*> cases[] = {
        {file("huge.json", R"({"version": 1, "steps": [{"hot_C": 1e999, "cold_C": 20}]})"), "the number 1e999 is too large"},
        {file("deep.json", std::string(70000, '[')), "nested deeper than 16 levels"},
        {file("twice.json", R"({"version": 1, "points": 5, "points": 6, "steps": [{"hot_C": 60, "cold_C": 20}]})"),
         "given twice"},
        {pipe, "not a regular file"},
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {dir.path(), "is a folder"},
    };
    CampaignPlanDialog dialog;
    dialog.SetPlan(measure::ExamplePlan());
    for (const auto& [path, message] : cases) {
        EXPECT_FALSE(dialog.LoadPlan(path)) << path.toStdString();
        EXPECT_THAT(dialog.lbPlanProblem->text().toStdString(), HasSubstr(message));
        // After every failed load the plan still equals the example plan, so a refused file leaves
        // nothing half applied.
        EXPECT_EQ(Steps(*dialog.Plan()), Steps(measure::ExamplePlan()));
    }
}

// Every panel test starts with two steps (60/20 and 80/20), five points and no settling. The panel
// reads its limits through a callback and records the hot setpoint of each finished run in
// overlaid.
class CampaignPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.SetBench(&bench);
        // The callback returns the member at the moment it is called, so a test can change or
        // reset limits before Start and the panel sees the new value.
        panel.SetLimitsSource([this] { return limits; });
        // One plan second lasts 20 ms here, so the settling and timeout counts in the plan pass
        // quickly.
        panel.SetSecond(std::chrono::milliseconds(20));
        measure::CampaignPlan plan;
        plan.points = 5;
        plan.settleSeconds = 0;
        plan.reachTimeoutSeconds = 300;
        plan.steps = {{60, 20}, {80, 20}};
        panel.SetPlan(plan);
        panel.onRunFinished = [this](const measure::SweepRun& run, const measure::RunResults&) { overlaid.push_back(run.hotSetC); };
    }

    FollowingBench bench;
    std::optional<measure::SetpointLimits> limits = measure::SetpointLimits{0, 200, -20, 100};
    CampaignPanel panel;
    std::vector<double> overlaid;
};

TEST_F(CampaignPanelTest, ACampaignFillsTheDtChartOverlaysEachRunAndExportsAndReloads) {
    QSignalSpy finished(&panel, &CampaignPanel::finished);
    // While the campaign runs, the start button reads Stop.
    ASSERT_TRUE(panel.Start());
    EXPECT_EQ(panel.btCampaignStart->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(panel.lbCampaignProgress->text(), QStringLiteral("Campaign done: 2 of 2 steps done."));
    EXPECT_EQ(panel.btCampaignStart->text(), QStringLiteral("Start"));
    // Each step gives one run, and onRunFinished sees them in plan order.
    EXPECT_EQ(overlaid, (std::vector<double>{60, 80}));
    const auto uoc = panel.DtChart()->Plotted();  // Uoc against dT
    ASSERT_EQ(uoc.size(), 2u);
    // The first step's dT is 60 - 20 = 40.
    EXPECT_NEAR(uoc[0].first, 40, 0.5);
    // Uoc should follow dT with a slope of 0.0508, within 2 % of the expected value.
    EXPECT_NEAR(uoc[1].second, 0.0508 * uoc[1].first, 0.0508 * uoc[1].first * 0.02);
    panel.DtChart()->cbFigure->setCurrentIndex(2);  // R
    ASSERT_EQ(panel.DtChart()->Plotted().size(), 2u);
    EXPECT_NEAR(panel.DtChart()->Plotted()[0].second, 1.5, 0.03);
    // Against the mean temperature, with bars of two standard uncertainties.
    panel.DtChart()->cbAxis->setCurrentIndex(1);
    const auto r = panel.DtChart()->Plotted();
    ASSERT_EQ(r.size(), 2u);
    // On the mean-temperature axis the first step sits at (60 + 20) / 2 = 40.
    EXPECT_NEAR(r[0].first, (60 + 20) / 2.0, 0.5);
    const auto bars = panel.DtChart()->ErrorBars();
    ASSERT_EQ(bars.size(), 2u);
    ASSERT_TRUE(panel.Results()[0].uR.has_value());
    // Each error bar is two standard uncertainties of R.
    EXPECT_DOUBLE_EQ(bars[0], 2 * *panel.Results()[0].uR.value);
    // Both selectors go back to index 0 (Uoc against dT), so the reloaded panel's chart below is
    // compared against this view.
    panel.DtChart()->cbAxis->setCurrentIndex(0);
    panel.DtChart()->cbFigure->setCurrentIndex(0);
    const auto commands = bench.Commands();
    EXPECT_EQ(commands.back(), "30 1 0");  // the regulators stood before the campaign

    // Written as taken to a session folder of its own, which the panel shows and Export copies.
    const std::filesystem::path folder = panel.Folder();
    // The folder lies under XDG_DATA_HOME, which the suite's environment points at a temporary
    // folder.
    EXPECT_EQ(folder.parent_path(), std::filesystem::path(qgetenv("XDG_DATA_HOME").toStdString()) / "kelvara" / "sessions");
    EXPECT_THAT(panel.lbCampaignFolder->text().toStdString(), HasSubstr(folder.string()));
    QTemporaryDir dir;
    // Export copies every session file; each copy must match the session file byte for byte.
    ASSERT_TRUE(panel.ExportTo(dir.path()));
    for (const char* name : {"results.csv", "points.csv", "plan.json", "run.json", "module.csv"}) {
        QFile session(QString::fromStdString((folder / name).string())), exported(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(session.open(QIODevice::ReadOnly) && exported.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(session.readAll(), exported.readAll()) << name;
    }
    overlaid.clear();
    CampaignPanel other;
    other.onRunFinished = [this](const measure::SweepRun& run, const measure::RunResults&) { overlaid.push_back(run.hotSetC); };
    // A new panel loading the exported folder sends each run through onRunFinished in the same
    // order and plots the same points.
    ASSERT_TRUE(other.LoadFrom(dir.path()));
    EXPECT_EQ(overlaid, (std::vector<double>{60, 80}));
    EXPECT_EQ(other.DtChart()->Plotted(), panel.DtChart()->Plotted());
    // A load that fails reports "Not loaded" and keeps the runs already shown.
    EXPECT_FALSE(other.LoadFrom(dir.filePath(QStringLiteral("absent"))));
    EXPECT_THAT(other.lbCampaignProgress->text().toStdString(), HasSubstr("Not loaded"));
    EXPECT_EQ(other.Runs().size(), 2u);  // what was shown stays
}

TEST_F(CampaignPanelTest, StopEndsItAndAPlanOutsideTheLimitsIsRefusedBeforeAnythingIsSent) {
    // Step 2's hot setpoint of 80 is above this HOT limit of 70, so Start refuses and names that
    // step.
    limits = measure::SetpointLimits{0, 70, -20, 100};
    EXPECT_FALSE(panel.Start());
    EXPECT_THAT(panel.lbCampaignProgress->text().toStdString(), HasSubstr("step 2: hot_C 80 is above the board's HOT limit 70"));
    // With no limits reported, Start refuses as well.
    limits.reset();
    EXPECT_FALSE(panel.Start());
    EXPECT_THAT(panel.lbCampaignProgress->text().toStdString(), HasSubstr("has not reported its setpoint limits"));
    // Neither refusal sent a command to the bench.
    EXPECT_TRUE(bench.Commands().empty());

    limits = measure::SetpointLimits{0, 200, -20, 100};
    QSignalSpy finished(&panel, &CampaignPanel::finished);
    ASSERT_TRUE(panel.Start());
    // Clicking the button while the campaign runs stops it, and finished is still emitted.
    panel.btCampaignStart->click();  // Stop
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_THAT(panel.lbCampaignProgress->text().toStdString(), HasSubstr("Campaign stopped"));
    // Put back whatever ended it: the load off and the setpoints the bench had.
    const auto commands = bench.Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "06 0 2 20 00"), commands.end());
    // The last command sent starts with "30 ".
    EXPECT_EQ(commands.back().rfind("30 ", 0), 0u);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "30 0 , 25"), commands.end());
}

}  // namespace
}  // namespace kelvara::ui
