/*
 * Runs a measurement campaign from the panel: editing the plan, checking limits and settings
 * before anything is sent, opening the campaign's files, and starting the engine with an observer.
 * The observer's calls arrive on the engine's thread and are queued to this object's thread;
 * finished also ends the session's run marker there before queuing OnFinished, which closes the
 * files and reports the outcome. Each finished step, like each loaded run, goes through AddRun
 * into the lists, the dT chart and onRunFinished. running_ guards Start, LoadFrom and SetSession,
 * and SetRunning keeps the buttons in step with it.
 */
#include "ui/campaign/CampaignPanel.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "measure/BenchSession.h"
#include "measure/BoardFacts.h"
#include "measure/CampaignFolderReader.h"
#include "measure/CampaignProgressText.h"
#include "measure/ResultExport.h"
#include "measure/RunFolderFiles.h"
#include "measure/RunAnalysis.h"
#include "measure/UncertaintySettings.h"
#include "ui/campaign/CampaignDtChart.h"
#include "ui/campaign/CampaignPlanDialog.h"

namespace kelvara::ui {

CampaignPanel::CampaignPanel(QWidget* parent) : QGroupBox(tr("Campaign"), parent) {
    setObjectName(QStringLiteral("gbCampaign"));
    auto named = [this](QPushButton* b, const char* name) {
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btCampaignPlan = named(new QPushButton(tr("Plan..."), this), "btCampaignPlan");
    btCampaignStart = named(new QPushButton(tr("Start"), this), "btCampaignStart");
    btCampaignExport = named(new QPushButton(tr("Export..."), this), "btCampaignExport");
    btCampaignLoad = named(new QPushButton(tr("Load..."), this), "btCampaignLoad");
    lbCampaignProgress = new QLabel(this);
    lbCampaignProgress->setObjectName(QStringLiteral("lbCampaignProgress"));
    lbCampaignProgress->setWordWrap(true);
    lbCampaignProgress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbCampaignFolder = new QLabel(this);
    lbCampaignFolder->setObjectName(QStringLiteral("lbCampaignFolder"));
    lbCampaignFolder->setTextFormat(Qt::RichText);
    lbCampaignFolder->setOpenExternalLinks(true);  // the file manager opens the folder
    lbCampaignFolder->setTextInteractionFlags(Qt::TextBrowserInteraction);
    lbCampaignFolder->hide();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btCampaignPlan, btCampaignStart, btCampaignExport, btCampaignLoad}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(lbCampaignProgress);
    layout->addWidget(lbCampaignFolder);

    dtChart_ = new CampaignDtChart(this);  // the chart window moves it into its tab
    dtChart_->hide();

    plan_ = measure::ExamplePlan();
    Say(tr("%1 steps planned").arg(plan_.steps.size()));
    // Nothing to export until a step has been added.
    btCampaignExport->setEnabled(false);

    connect(btCampaignPlan, &QPushButton::clicked, this, &CampaignPanel::EditPlan);
    // One button: Stop while a campaign runs, Start otherwise.
    connect(btCampaignStart, &QPushButton::clicked, this, [this] { running_ ? Stop() : void(Start()); });
    connect(btCampaignExport, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Export the campaign to"));
        if (!folder.isEmpty()) ExportTo(folder);
    });
    connect(btCampaignLoad, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Load a campaign (results.csv, points.csv)"));
        if (!folder.isEmpty()) LoadFrom(folder);
    });
}

CampaignPanel::~CampaignPanel() { engine_.Stop(); }

void CampaignPanel::SetSession(measure::BenchSession* session) {
    // Refused while running, so the bench the engine is using is not swapped underneath it.
    if (running_) return;
    session_ = session;
    bench_ = session ? &session->Bench() : nullptr;
    if (!session) return;
    // Read at each call, so a campaign gets the limits the board has reported by the time it
    // starts.
    limits_ = [session]() -> std::optional<measure::SetpointLimits> { return session->Identity().limits; };
    couples_ = [session] {
        const int n = session->Values().N;
        return n > 0 ? n : 0;  // not set on the board: no per-couple figure, never a guess
    };
}

void CampaignPanel::EditPlan() {
    CampaignPlanDialog dialog(this);
    dialog.SetPlan(plan_);
    if (limits_) dialog.SetLimits(limits_());
    if (dialog.exec() != QDialog::Accepted) return;
    // An empty plan from the dialog leaves the current one in place.
    if (const auto plan = dialog.Plan()) {
        plan_ = *plan;
        Say(tr("%1 steps planned").arg(plan_.steps.size()));
    }
}

bool CampaignPanel::Start() {
    // Every refusal below comes before the engine starts, so the bench receives no command; only
    // the file checks leave anything on disk.
    if (running_) return false;
    if (!bench_ || !bench_->Connected()) {
        Say(tr("No board is connected."), true);
        return false;
    }
    const std::optional<measure::SetpointLimits> limits = limits_ ? limits_() : std::nullopt;
    if (!limits) {
        Say(tr("The board has not reported its setpoint limits; nothing was sent."), true);
        return false;
    }
    if (const auto problems = measure::CheckPlanAgainstLimits(plan_, *limits); !problems.empty()) {
        QString text = tr("Plan refused, nothing was sent:");
        for (const auto& p : problems) text += QStringLiteral("\n") + QString::fromStdString(p);
        Say(text, true);
        return false;
    }
    // The plan's instrument uncertainties, else the settings file's, as on the command line.
    std::optional<measure::InstrumentUncertainty> settings;
    std::string settingsError;
    // A settings file that cannot be read stops the start rather than running without instrument
    // uncertainties.
    if (!measure::ReadUncertaintySettings(measure::UncertaintySettingsPath(), &settings, &settingsError)) {
        Say(tr("Not started: %1").arg(QString::fromStdString(settingsError)), true);
        return false;
    }
    const measure::ResolvedUncertainty uncertainty = measure::ResolveUncertainty({}, plan_.uncertainty, settings);
    measure::CampaignOptions options;
    options.plan = plan_;
    options.limits = *limits;
    // The plan's couple count if positive, else the board's N, else 0. Example: plan 0, board N
    // 127 gives 127.
    options.couples = plan_.module.couples > 0 ? plan_.module.couples : couples_ ? couples_() : 0;
    options.uncertainty = uncertainty.u;
    options.second = second_;

    // Everything the engine reports is handed to this window's thread.
    measure::CampaignObserver observer;
    observer.progress = [this](const measure::CampaignProgress& p) {
        // A report arriving after running_ has been cleared is dropped, so it cannot replace the
        // final message.
        QMetaObject::invokeMethod(this, [this, p] { if (running_) Say(QString::fromStdString(measure::CampaignProgressText(p))); },
                                  Qt::QueuedConnection);
    };
    observer.stepDone = [this](int, const measure::SweepRun& run, const measure::RunResults& results) {
        // run and results are copied into the queued call, so it does not depend on the engine's
        // own objects.
        QMetaObject::invokeMethod(this, [this, run, results] { AddRun(run, results); }, Qt::QueuedConnection);
    };
    // The session is captured at start, so a later SetSession does not change which session's run
    // is ended.
    observer.finished = [this, session = session_](const measure::CampaignOutcome& outcome) {
        // On the engine's thread: a panel going away drops the queued call below.
        if (session) session->EndRun(outcome.end == measure::CampaignEnd::Refused || outcome.restored);
        QMetaObject::invokeMethod(this, [this, outcome] { OnFinished(outcome); }, Qt::QueuedConnection);
    };
    // Checked before the files are made, so this refusal leaves no empty campaign folder.
    if (engine_.Running()) {
        Say(tr("The previous campaign is still ending."), true);
        return false;
    }
    // An unattended campaign starts only where each point goes to the disk as it is taken.
    auto files = std::make_unique<measure::SessionFiles>();
    // Files are opened and the plan written before the engine runs, so each point has somewhere to
    // go.
    if (!files->Open(measure::SessionsRoot()) || !files->WritePlan(plan_)) {
        Say(tr("Not started, the campaign's files cannot be written: %1").arg(QString::fromStdString(files->Error())), true);
        return false;
    }
    measure::RunRecord record;
    if (session_) record.board = measure::BoardRecordOf(session_->Identity());
    record.module = plan_.module;
    // The record keeps the resolved couple count, not the plan's possibly zero one.
    record.module.couples = options.couples;
    record.mounting = plan_.mounting;
    record.uncertainty = uncertainty.u;
    record.uncertaintyFrom = uncertainty.from;
    record.planJson = measure::PlanToJson(plan_);
    if (!files->BeginRecord(std::move(record))) {
        Say(tr("Not started, the campaign's files cannot be written: %1").arg(QString::fromStdString(files->Error())), true);
        return false;
    }
    // Cleared only once the files are ready: any refusal above keeps the campaign shown before.
    ClearRuns();
    files_ = std::move(files);
    ShowFolder(files_->Folder());
    // The bench as it is now, kept on disk until it is put back: a campaign that ends
    // uncontrolled is found at the next start on this board.
    std::string markError;
    // A failed marker only warns; the campaign still starts.
    if (session_ && !session_->MarkRun(true, &markError))
        Say(tr("No marker of this campaign is kept (%1): an uncontrolled end would go unnoticed.")
                .arg(QString::fromStdString(markError)), true);
    // The engine writes the results through files_ on its own thread; if it will not start, the
    // run marked above is ended again.
    if (!engine_.Start(*bench_, options, observer, &files_->Results())) {
        if (session_) session_->EndRun(true);
        Say(tr("The previous campaign is still ending."), true);
        return false;
    }
    SetRunning(true);
    Say(tr("Starting..."));
    return true;
}

void CampaignPanel::ReleaseSession() {
    engine_.Stop();
    // The restore sends at most a handful of commands of 2 s each.
    engine_.Wait(std::chrono::seconds(30));
    // Cleared by hand because a queued OnFinished may not have run yet, and SetSession refuses
    // while running_ is set.
    running_ = false;
    SetSession(nullptr);
}

void CampaignPanel::Stop() {
    if (!running_) return;
    // Only asks the engine to stop; the button reads Stop until OnFinished arrives.
    engine_.Stop();
    Say(tr("Stopping: putting the bench back..."));
}

void CampaignPanel::OnFinished(const measure::CampaignOutcome& outcome) {
    SetRunning(false);
    QString unwritten;
    if (files_) {
        // Closed before the campaign record is ended, and only when this panel opened files.
        files_->Close();
        if (!files_->EndCampaignRecord(outcome.results))
            unwritten = QStringLiteral("\n") + tr("Not written: %1").arg(QString::fromStdString(files_->Error()));
    }
    // Example: "3 of 5 steps done".
    const QString steps = tr("%1 of %2 steps done").arg(outcome.runs.size()).arg(plan_.steps.size());
    QString text;
    bool problem = true;
    // Shown as a problem unless the campaign completed; a refused one skips the put-back line
    // below.
    switch (outcome.end) {
        case measure::CampaignEnd::Completed:
            text = tr("Campaign done: %1.").arg(steps);
            problem = false;
            break;
        case measure::CampaignEnd::Stopped: text = tr("Campaign stopped: %1.").arg(steps); break;
        case measure::CampaignEnd::Failed:
            text = tr("Campaign ended: %1; %2.").arg(QString::fromStdString(outcome.failure), steps);
            break;
        case measure::CampaignEnd::Refused: text = tr("Campaign refused: %1").arg(QString::fromStdString(outcome.failure)); break;
    }
    if (outcome.end != measure::CampaignEnd::Refused && !outcome.restored) {
        text += QStringLiteral("\n") + tr("The bench was not put back: %1").arg(QString::fromStdString(outcome.restoreFailure));
        problem = true;
    }
    // Red when anything went wrong, including a record that could not be written.
    Say(text + unwritten, problem || !unwritten.isEmpty());
    Q_EMIT finished();
}

void CampaignPanel::ClearRuns() {
    runs_.clear();
    results_.clear();
    dtChart_->Clear();
    btCampaignExport->setEnabled(false);
    // Called after the lists are empty, so the I-V chart can drop its overlay.
    if (onRunsCleared) onRunsCleared();
}

void CampaignPanel::AddRun(const measure::SweepRun& run, const measure::RunResults& results) {
    runs_.push_back(run);
    results_.push_back(results);
    dtChart_->AddResults(results);
    // Kept off during a campaign; SetRunning turns it on at the end if there are runs.
    btCampaignExport->setEnabled(!running_);
    if (onRunFinished) onRunFinished(run, results);
}

bool CampaignPanel::ExportTo(const QString& folder) {
    // Copies the folder shown now, whether written here or loaded.
    const std::string failure = measure::CopyResultFolder(folder_, folder.toStdString());
    if (!failure.empty()) {
        Say(tr("The campaign could not be exported: %1").arg(QString::fromStdString(failure)), true);
        return false;
    }
    Say(tr("Exported %1 steps to %2.").arg(runs_.size()).arg(folder));
    return true;
}

bool CampaignPanel::LoadFrom(const QString& folder) {
    // A failed read leaves what is shown untouched.
    if (running_) return false;
    const measure::CampaignFolderReading reading = measure::ReadCampaignFolder(folder.toStdString());
    if (!reading.error.empty()) {
        Say(tr("Not loaded: %1").arg(QString::fromStdString(reading.error)), true);  // what is shown stays
        return false;
    }
    ClearRuns();
    ShowFolder(folder.toStdString());
    // Each loaded run is analysed afresh and fed through the same path as a live step.
    for (const auto& run : reading.runs) AddRun(run, measure::AnalyzeRun(run));
    Say(tr("Loaded %1 steps from %2.").arg(reading.runs.size()).arg(folder));
    return true;
}

void CampaignPanel::SetRunning(bool running) {
    running_ = running;
    btCampaignStart->setText(running ? tr("Stop") : tr("Start"));
    btCampaignPlan->setEnabled(!running);
    btCampaignLoad->setEnabled(!running);
    btCampaignExport->setEnabled(!running && !runs_.empty());
}

void CampaignPanel::ShowFolder(const std::filesystem::path& folder) {
    folder_ = folder;
    const QString path = QString::fromStdString(folder.string());
    // The link is a fully encoded file URL and the shown text is HTML-escaped, so a path with & or
    // < shows as written.
    lbCampaignFolder->setText(tr("Files: <a href=\"%1\">%2</a>")
                                  .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), path.toHtmlEscaped()));
    lbCampaignFolder->setToolTip(tr("open the folder"));
    lbCampaignFolder->show();
}

void CampaignPanel::Say(const QString& text, bool problem) {
    lbCampaignProgress->setText(text);
    // Red text for problems; an empty style sheet puts back the normal colour.
    lbCampaignProgress->setStyleSheet(problem ? QStringLiteral("color: #c0392b;") : QString());
}

}  // namespace kelvara::ui
