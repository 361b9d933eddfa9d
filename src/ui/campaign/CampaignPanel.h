#pragma once
// The chart window's Campaign panel: Plan..., Start/Stop, Export..., Load... and a progress line
// (step k of n, phase, live drift, elapsed time, an estimate of the time left). The campaign runs
// on the engine's own thread; what it reports is handed to this window's thread, so the window
// never waits on the bench. Each finished step is passed on (onRunFinished) for the I-V chart and
// added to the dT chart, which the chart window shows as a tab of its own (DtChart()).
#include <QGroupBox>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "measure/CampaignEngine.h"
#include "measure/CampaignPlan.h"
#include "measure/SessionFiles.h"

class QLabel;
class QPushButton;
namespace kelvara::measure {
class BenchSession;
}

namespace kelvara::ui {

class CampaignDtChart;

class CampaignPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit CampaignPanel(QWidget* parent = nullptr);
    ~CampaignPanel() override;  // a running campaign is stopped and the bench put back first

    // The console's bench session: the campaign runs on its bench, with the board's setpoint
    // limits and N as they are when a campaign starts. The session must outlive this panel.
    void SetSession(measure::BenchSession* session);
    // Or any bench, with what the campaign needs to know of it when it starts (tests).
    void SetBench(measure::BenchPort* bench) { bench_ = bench; }
    void SetLimitsSource(std::function<std::optional<measure::SetpointLimits>()> source) { limits_ = std::move(source); }
    void SetCouplesSource(std::function<int()> source) { couples_ = std::move(source); }
    // Length of one second of the plan; shorter only in tests and demonstrations.
    void SetSecond(std::chrono::milliseconds second) { second_ = second; }

    void SetPlan(const measure::CampaignPlan& plan) { plan_ = plan; }
    const measure::CampaignPlan& Plan() const { return plan_; }

    bool Start();  // false, with the reason in the progress line, when it cannot start
    void Stop();
    // Stops a running campaign, waits for the bench to be put back (bounded) and lets go of the
    // session: before the session itself goes.
    void ReleaseSession();
    bool Running() const { return running_; }

    // The campaign shown (finished or loaded): its folder's results.csv, points.csv and plan.json
    // copied to another folder; and a folder loaded.
    bool ExportTo(const QString& folder);
    bool LoadFrom(const QString& folder);
    const std::vector<measure::SweepRun>& Runs() const { return runs_; }
    const std::vector<measure::RunResults>& Results() const { return results_; }

    CampaignDtChart* DtChart() const { return dtChart_; }

    // Each step as it finishes, and each loaded run: for the I-V chart's overlay.
    std::function<void(const measure::SweepRun&, const measure::RunResults&)> onRunFinished;
    // Before a campaign starts or a folder is loaded: the shown runs are replaced.
    std::function<void()> onRunsCleared;

    QPushButton* btCampaignPlan = nullptr;
    QPushButton* btCampaignStart = nullptr;
    QPushButton* btCampaignExport = nullptr;
    QPushButton* btCampaignLoad = nullptr;
    QLabel* lbCampaignProgress = nullptr;
    // The folder of the campaign shown: where a campaign started here is written as it is taken
    // (a session folder of its own), or the folder it was loaded from. A link that opens it.
    QLabel* lbCampaignFolder = nullptr;
    const std::filesystem::path& Folder() const { return folder_; }

Q_SIGNALS:
    void finished();  // a campaign ended; the progress line says how

private:
    void EditPlan();
    void ClearRuns();
    void AddRun(const measure::SweepRun& run, const measure::RunResults& results);
    void OnFinished(const measure::CampaignOutcome& outcome);
    void SetRunning(bool running);
    void Say(const QString& text, bool problem = false);
    void ShowFolder(const std::filesystem::path& folder);

    measure::BenchPort* bench_ = nullptr;
    measure::BenchSession* session_ = nullptr;   // keeps the run's before-state marker
    std::function<std::optional<measure::SetpointLimits>()> limits_;
    std::function<int()> couples_;
    std::chrono::milliseconds second_{1000};
    measure::CampaignPlan plan_;
    std::vector<measure::SweepRun> runs_;
    std::vector<measure::RunResults> results_;
    bool running_ = false;
    CampaignDtChart* dtChart_ = nullptr;
    std::filesystem::path folder_;
    std::unique_ptr<measure::SessionFiles> files_;  // written by the engine's thread while it runs
    measure::CampaignEngine engine_;  // last member: joined before anything it reports to goes
};

}  // namespace kelvara::ui
