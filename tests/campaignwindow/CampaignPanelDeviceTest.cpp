// The Campaign panel on the console's own device stack and the simulated board: the limits and N
// come from the device, and the campaign runs to its end as in the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>

#include "SimulatedBench.h"
#include "ui/campaign/CampaignDtChart.h"
#include "measure/BenchSession.h"
#include "ui/campaign/CampaignPanel.h"

namespace kelvara::ui {
namespace {

TEST(CampaignPanelOnTheDevice, RunsAPlanWithTheBoardsLimitsAndPutsTheBoardBack) {
    evidence::SimulatedBench bench;
    std::string error;
    ASSERT_TRUE(bench.Open(7, [](TTesselDevice&) {}, &error, [](km7240sim::SimulatorOptions& o) {
        o.settings.shunts[0] = 0.5;
        o.settings.sensorFactors[0] = 13.5;
    })) << error;
    // The window's way: the panel reaches the board through a bench session.
    measure::BenchSession session({}, [&bench] { return std::move(bench.device); });
    TTesselDevice& device = session.Device();
    ASSERT_TRUE(device.AfterConnect.WaitFor(15000)) << "the console never connected";

    CampaignPanel panel;
    panel.SetSession(&session);
    measure::CampaignPlan plan;
    plan.points = 3;   // a fit needs its scatter: plans take three at least
    plan.settleSeconds = 0;
    plan.toleranceK = 5;  // the simulator's blocks take seconds; the settling wait still applies
    plan.reachTimeoutSeconds = 120;
    plan.steps = {{30, 20}};
    panel.SetPlan(plan);

    EXPECT_FALSE(panel.Start());  // the board has not told its limits yet
    EXPECT_THAT(panel.lbCampaignProgress->text().toStdString(), ::testing::HasSubstr("setpoint limits"));

    for (const char* command : {"08 0", "08 1", "40", "41", "02 10 87ff"}) {
        const std::size_t count = bench.simulator->Commands().Size();
        ASSERT_TRUE(device.SendCommand(command));
        ASSERT_TRUE(bench.simulator->Commands().WaitFor(command, 10000, count));
    }
    QSignalSpy finished(&panel, &CampaignPanel::finished);
    ASSERT_TRUE(panel.Start()) << panel.lbCampaignProgress->text().toStdString();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(panel.lbCampaignProgress->text(), QStringLiteral("Campaign done: 1 of 1 steps done."));
    ASSERT_EQ(panel.Runs().size(), 1u);
    EXPECT_EQ(panel.Runs()[0].couples, 127);
    // What the figures rest on, as the command line records it: the board as it reported itself,
    // the plan, the end; and the module over temperature beside it.
    QFile runJson(QString::fromStdString((panel.Folder() / "run.json").string()));
    ASSERT_TRUE(runJson.open(QIODevice::ReadOnly)) << "no run.json in " << panel.Folder();
    const QJsonObject run = QJsonDocument::fromJson(runJson.readAll()).object();
    const QJsonObject board = run[QStringLiteral("board")].toObject();
    EXPECT_EQ(board[QStringLiteral("serial")].toString(), QStringLiteral("SIM00001"));
    EXPECT_EQ(board[QStringLiteral("shunt_GEN_ohm")].toDouble(), 0.5);
    EXPECT_EQ(board[QStringLiteral("hot_sensor_factor")].toDouble(), 13.5);
    EXPECT_EQ(run[QStringLiteral("module")].toObject()[QStringLiteral("couples")].toInt(), 127);
    EXPECT_EQ(run[QStringLiteral("plan")].toObject()[QStringLiteral("points")].toInt(), 3);
    EXPECT_FALSE(run[QStringLiteral("end_utc")].toString().isEmpty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString((panel.Folder() / "module.csv").string())));
    const km7240sim::BoardState after = bench.simulator->Board();
    EXPECT_EQ(after.bench.LoadLevel(), 0);
    EXPECT_EQ(after.bench.SetPoint(km7240sim::kHot), 100);  // as the simulator started
    EXPECT_FALSE(after.bench.Regulating(km7240sim::kHot));
}

}  // namespace
}  // namespace kelvara::ui
