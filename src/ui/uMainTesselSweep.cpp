// The volt-ampere sweep ("GO"/"STOP" on the sweep panel) and the "Show Chart" button.
//
// The sweep itself runs on the bench session's engine, on a thread of its own: the window
// prepares the chart, starts the engine and returns. The engine sends "16 0", each load step and
// the load-off at the end, waits out the stabilisation time (and, when asked, until the bench is
// steady) and takes each point; the window hears of it through queued calls on its own thread,
// where it moves the slider, writes the countdown and plots the points. A second click, closing
// the chart window or closing the main window clear SweepRunning, which stops the engine; whatever
// ended the run, the engine takes the load off and the window restores its controls.

#include "ui/uMainTessel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <memory>

#include "measure/BoardFacts.h"
#include "measure/RunAnalysis.h"
#include "measure/RunFolderFiles.h"
#include "measure/SessionFiles.h"
#include "measure/SweepEngine.h"
#include "measure/SweepPlan.h"
#include "measure/UncertaintySettings.h"
#include "platform/DiagLog.h"
#include "ui/recording/RunsPanel.h"
#include "ui/recording/SweepTiming.h"
#include "ui/recording/VoltAmpPoint.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"

namespace measure = kelvara::measure;
namespace rec = kelvara::recording;

// What a sweep of this window needs beside the window and the session's engine: the operator's
// values that the engine reads again while it runs, and where its points go. It outlives the
// session, so the engine's thread never outlives what it writes to.
class SweepRunner {
public:
    std::shared_ptr<measure::LiveSweepValues> live = std::make_shared<measure::LiveSweepValues>();
    // A point is handed to the window once the next load command has gone out (or the run has
    // ended), as a sweep on the window's own thread plotted it just before moving on.
    std::optional<measure::SweepPoint> pendingPoint;   // engine thread only
    // The run's session folder: opened here before the engine starts, written and closed on the
    // engine's thread.
    measure::SessionFiles files;
    std::string filesError;                             // engine thread only, until the run ends
    measure::InstrumentUncertainty uncertainty;         // the settings file's, for the run's figures
};

void TfrmMainTessel::SweepRunnerDeleter::operator()(SweepRunner* runner) const { delete runner; }

namespace {

void PrepareChart(TfrmMainTessel& window) {
    if (TfrmChart* chart = window.Chart()) chart->BeginSweep(window.rbGen->isChecked() ? rec::kSourceGen : rec::kSourceLoad);
}

void ShowSweepStatus(TfrmMainTessel& window, const QString& text) {
    TfrmChart* chart = window.Chart();
    if (chart == nullptr || chart->HTMLabel1->text() == text) return;
    chart->ShowSweepStatus(text);
    Q_EMIT window.SweepStatusShown(text);
}

QString StatusText(const measure::SweepProgress& progress) {
    if (progress.waitingForSteady)
        return QString::fromStdString(measure::SweepSteadyText(progress.step, progress.dTRate, progress.uRatePct));
    return QString::fromStdString(measure::SweepWaitText(progress.step, progress.secondsLeft));
}

void PlotPoint(TfrmMainTessel& window, const measure::SweepPoint& point) {
    TfrmChart* chart = window.Chart();
    if (chart == nullptr) return;
    // The chart's source at this moment: after a Clear during the run the operator may pick another.
    chart->AddPoint(rec::SweepPointFor(chart->SourceIndex(), point.values));
}

// A finished run is analysed and drawn as a characterized run of its own beside the plain points;
// one that ended early says so in its label and flags.
void ShowRunResults(TfrmChart& chart, const measure::SweepOutcome& outcome, int plannedPoints) {
    const bool incomplete = outcome.end != measure::SweepEnd::Completed ||
                            static_cast<int>(outcome.run.points.size()) < plannedPoints;
    chart.AddRun(outcome.run, measure::AnalyzeRun(outcome.run), incomplete, plannedPoints);
}

void EndRun(TfrmMainTessel& window) {
    if (TfrmChart* chart = window.Chart()) chart->EndSweep();
    // The engine has sent the load-off; the slider only shows it.
    window.RSlider->setValue(0);
    window.SetSweepRunning(0);
    window.btVAX->setText(QStringLiteral("GO"));
}

}  // namespace

void TfrmMainTessel::StopSweepEngine() {
    if (session_) session_->StopSweep();
}

void TfrmMainTessel::EndSweepEngine() {
    // Only once the session, which joins the engine's thread, is gone.
    if (!session_) sweep_.reset();
}

void TfrmMainTessel::btVAXClick() {
    SetSweepRunning(SweepRunning() == 0 ? 1 : 0);
    if (SweepRunning() == 0) {
        // Clearing the flag stopped the engine; its end comes back as a queued call.
        btVAX->setText(QStringLiteral("GO"));
        return;
    }
    if (!session_ || session_->SweepRunning()) {
        // No session, or the previous run is still taking the load off: nothing starts.
        SetSweepRunning(0);
        return;
    }
    // The same instrument uncertainties as a sweep from the command line without options: figures
    // from the window and from the command line must not differ in what their u columns include.
    std::optional<measure::InstrumentUncertainty> uncertaintySettings;
    std::string settingsError;
    if (!measure::ReadUncertaintySettings(measure::UncertaintySettingsPath(), &uncertaintySettings, &settingsError)) {
        SetSweepRunning(0);
        ShowStatus(QStringLiteral("Not started: %1").arg(QString::fromStdString(settingsError)));
        return;
    }
    const measure::ResolvedUncertainty uncertainty = measure::ResolveUncertainty({}, std::nullopt, uncertaintySettings);

    btVAX->setText(QStringLiteral("STOP"));
    sweepActive_ = true;
    PrepareChart(*this);
    RefreshBoardControls();

    if (!sweep_) {
        sweep_.reset(new SweepRunner);
        SweepRunner* runner = sweep_.get();
        // The engine reads the spin boxes' values again before every step and every check.
        connect(edPointsCount, &QSpinBox::valueChanged, this, [runner](int v) { runner->live->points.store(v); });
        connect(edStabTime, &QSpinBox::valueChanged, this, [runner](int v) { runner->live->settleSeconds.store(v); });
    }
    SweepRunner* runner = sweep_.get();
    runner->live->points.store(edPointsCount->value());
    runner->live->settleSeconds.store(edStabTime->value());
    runner->pendingPoint.reset();
    runner->uncertainty = uncertainty.u;

    measure::SweepOptions options;
    options.points = edPointsCount->value();
    options.settleSeconds = edStabTime->value();
    options.steady = cbSteadyState->isChecked();
    options.maxWaitSeconds = edMaxWait->value();
    options.source = rbLoad->isChecked() ? measure::Source::Load : measure::Source::Gen;
    const int n = session_->Values().N;
    options.couples = n > 0 ? n : 0;  // not set on the board: no per-couple figure, never a guess
    options.second = rec::SweepSecond();
    options.live = runner->live;

    // These run on the engine's thread; they hand everything on to this window's thread. A call
    // queued for a window that is gone is dropped by Qt.
    auto flushPoint = [this, runner] {
        if (!runner->pendingPoint) return;
        QMetaObject::invokeMethod(this, [this, point = *runner->pendingPoint] { PlotPoint(*this, point); },
                                  Qt::QueuedConnection);
        runner->pendingPoint.reset();
    };
    measure::SweepObserver observer;
    observer.progress = [this](const measure::SweepProgress& progress) {
        QMetaObject::invokeMethod(this, [this, text = StatusText(progress)] { ShowSweepStatus(*this, text); },
                                  Qt::QueuedConnection);
    };
    // Every point is on disk in the run's session folder as soon as it is taken; a folder that
    // cannot be written does not stop the measurement, it is reported at the end.
    runner->filesError.clear();
    if (runner->files.Open(measure::SessionsRoot())) {
        const measure::BoardValues now = session_->Values();
        runner->files.BeginSweep(options.source, options.couples, now.TSetPointHot, now.TSetPointCold);
        measure::RunRecord record;
        record.board = measure::BoardRecordOf(session_->Identity());
        record.module.couples = options.couples;
        record.uncertainty = uncertainty.u;
        record.uncertaintyFrom = uncertainty.from;
        if (!runner->files.BeginRecord(std::move(record))) runner->filesError = runner->files.Error();
        if (TfrmChart* chart = Chart()) chart->pnRuns->SetSessionFolder(QString::fromStdString(runner->files.Folder().string()));
    } else {
        runner->filesError = runner->files.Error();
    }
    observer.point = [runner](const measure::SweepPoint& point) {
        runner->pendingPoint = point;
        if (runner->files.IsOpen() && runner->filesError.empty() && !runner->files.AddSweepPoint(point))
            runner->filesError = runner->files.Error();
    };
    observer.loadMoved = [this, flushPoint](int step, std::uint8_t position) {
        flushPoint();
        if (step < 0) return;   // the load-off at the end: EndRun shows it
        kelvara::DiagLog::SendValue("Slider pos:", QStringLiteral("%1").arg(position, 2, 16, QLatin1Char('0')).toUpper().toStdString());
        QMetaObject::invokeMethod(this, [this, position] { RSlider->setValue(position); }, Qt::QueuedConnection);
    };
    auto finished = [this, flushPoint, runner, session = session_.get()](const measure::SweepOutcome& ended) {
        // Here, not on this window's thread: a window going away drops the queued call below.
        session->EndRun(ended.loadOff);
        flushPoint();
        measure::SweepOutcome outcome = ended;
        outcome.run.uncertainty = runner->uncertainty;
        std::vector<measure::RunResults> results;
        if (!outcome.run.points.empty()) results.push_back(measure::AnalyzeRun(outcome.run));
        if (runner->files.IsOpen() && runner->filesError.empty() && !results.empty() &&
            !runner->files.EndSweep(outcome.run, results.back()))
            runner->filesError = runner->files.Error();
        runner->files.Close();
        if (runner->files.IsOpen() && runner->filesError.empty() && !runner->files.EndRecord(results))
            runner->filesError = runner->files.Error();
        QMetaObject::invokeMethod(
            this,
            [this, outcome, filesError = runner->filesError, planned = runner->live->points.load()] {
                EndRun(*this);
                if (TfrmChart* chart = Chart(); chart && !outcome.run.points.empty()) ShowRunResults(*chart, outcome, planned);
                if (outcome.end == measure::SweepEnd::Failed) Dialogs().ShowError(this, QString::fromStdString(outcome.failure));
                if (!filesError.empty() && !outcome.run.points.empty()) ++runsNotInFile_;
                if (!filesError.empty())
                    Dialogs().ShowError(this, QStringLiteral("The sweep's session files were not written: %1").arg(QString::fromStdString(filesError)));
                SweepEnded();
            },
            Qt::QueuedConnection);
    };
    // The bench as it is now, kept on disk until the load is off again: a sweep that ends
    // uncontrolled (the program killed) is found at the next start.
    std::string markError;
    if (!session_->MarkRun(false, &markError))
        kelvara::DiagLog::Send("no marker of this sweep is kept (" + markError + "): an uncontrolled end would go unnoticed");
    if (!session_->StartSweep(options, std::move(observer), std::move(finished))) {
        session_->EndRun(true);
        EndRun(*this);
        sweepActive_ = false;
        RefreshBoardControls();
        if (chart_ && chart_->CampaignRunning()) ShowStatus(QStringLiteral("Not started: a campaign drives the bench"));
    }
}

void TfrmMainTessel::SweepEnded() {
    sweepActive_ = false;
    RefreshBoardControls();
    ContinueClosing();
}

void TfrmMainTessel::btChartClick() {
    TfrmChart* chart = Chart();
    if (chart == nullptr) return;
    chart->setWindowTitle(QLatin1String(TfrmChart::kCaption));
    chart->show();
    chart->raise();
    chart->activateWindow();
}
