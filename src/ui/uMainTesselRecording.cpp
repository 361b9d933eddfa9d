// Continuous recording ("Record") and the trends window ("Trends"): both are fed by the session's
// telemetry feed, never by the window's repaints, so a busy window loses no line. The trend history
// is kept from start-up, so the trends window shows the whole run whenever it is opened.

#include "ui/SaveFolder.h"
#include "ui/uMainTessel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include "measure/ContinuousRecorder.h"
#include "measure/TrendCollector.h"
#include "ui/trends/TrendsWindow.h"
#include "ui/widgets/ShadowButton.h"

namespace {

const QString kWindowTitle = QStringLiteral("Varn Kelvara");

// A new name per start, down to the second, so two recordings of one minute never share a file.
QString ProposedRecordingName(const QDateTime& now) {
    return now.toString(QStringLiteral("dd-MM-yyyy hh-mm-ss")) + QStringLiteral(".ztxt");
}

QString Size(std::uint64_t bytes) {
    if (bytes < 1024 * 1024) return QStringLiteral("%1 kB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString Duration(std::chrono::milliseconds d) {
    const long long s = d.count() / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void TfrmMainTessel::StartRecordingSupport() {
    recordingStatusTimer_ = new QTimer(this);
    recordingStatusTimer_->setInterval(500);
    connect(recordingStatusTimer_, &QTimer::timeout, this, [this] { ShowRecordingStatus(); });
    connect(btRecord, &QPushButton::clicked, this, [this] { btRecordClick(); });
    connect(btTrends, &QPushButton::clicked, this, [this] { btTrendsClick(); });
    btRecord->setToolTip(QStringLiteral("Record every telemetry line into a new *.ztxt file"));
    btTrends->setToolTip(QStringLiteral("Show the trends of the run"));
}

void TfrmMainTessel::StartTrendsSoon() {
    // The history starts with the run, not when the trends window first opens.
    if (trendsStartPosted_ || !session_) return;
    trendsStartPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { if (session_) session_->Trends(); }, Qt::QueuedConnection);
}

void TfrmMainTessel::StopRecordingSupport() {
    if (recordingStatusTimer_) recordingStatusTimer_->stop();
    delete trendsWindow_;   // before the history it draws from
    trendsWindow_ = nullptr;
    if (session_) session_->Recorder().Stop();   // writes what is queued and closes the file
}

kelvara::measure::ContinuousRecorder* TfrmMainTessel::Recorder() const {
    return session_ ? &session_->Recorder() : nullptr;
}

void TfrmMainTessel::btRecordClick() {
    kelvara::measure::ContinuousRecorder* recorder = Recorder();
    if (!recorder) return;
    if (recorder->Status().recording) {
        recorder->Stop();
        ShowRecordingStatus();
        return;
    }
    const QString proposed = ProposedRecordingName(QDateTime::currentDateTime());
    QString name;
    if (!recordingFolder_.isEmpty()) {
        name = QDir(recordingFolder_).filePath(proposed);
    } else {
        const QString filter = QStringLiteral("Telemetry log (*.ztxt)");
        const std::optional<QString> chosen =
            Dialogs().ChooseSaveFile(this, filter, kelvara::ui::SaveStartFolder(), proposed, QStringLiteral("ztxt"));
        if (!chosen) return;
        kelvara::ui::RememberSaveFolder(*chosen);
        name = *chosen;
    }
    kelvara::measure::RecordingOptions options;
    options.path = name.toStdString();
    options.separators = {LocaleFormat().DecimalSeparator, LocaleFormat().TimeSeparator};
    std::string error;
    if (!recorder->Start(options, &error)) {
        Dialogs().ShowError(this, QStringLiteral("The recording cannot start: %1").arg(QString::fromStdString(error)));
        return;
    }
    recordingStatusTimer_->start();
    ShowRecordingStatus();
}

void TfrmMainTessel::ShowRecordingStatus() {
    kelvara::measure::ContinuousRecorder* recorder = Recorder();
    if (!recorder) return;
    const kelvara::measure::RecordingStatus s = recorder->Status();
    const QString file = QFileInfo(QString::fromStdString(s.path)).fileName();
    ShowRecordingLamp();
    const QString figures = QStringLiteral("%1 rows, %2, %3")
                                .arg(s.rowsWritten)
                                .arg(Duration(s.duration), Size(s.bytesWritten));
    if (s.recording) {
        btRecord->setText(QStringLiteral("Stop"));
        setWindowTitle(QStringLiteral("%1 - recording %2: %3").arg(kWindowTitle, file, figures));
        btRecord->setToolTip(QStringLiteral("Recording into %1\n%2\nClick to stop").arg(QString::fromStdString(s.path), figures));
        return;
    }
    recordingStatusTimer_->stop();
    btRecord->setText(QStringLiteral("Record"));
    setWindowTitle(kWindowTitle);
    btRecord->setToolTip(s.path.empty() ? QString()
                                        : QStringLiteral("Last recording: %1\n%2").arg(QString::fromStdString(s.path), figures));
    if (!s.error.empty()) {
        // Stopped by itself: the operator must know, and what was written is still there.
        const QString reason = QString::fromStdString(s.error);
        recorder->Stop();
        Dialogs().ShowError(this, QStringLiteral("The recording into \"%1\" stopped: %2\n"
                                                 "The %3 rows written so far are kept.")
                                      .arg(QString::fromStdString(s.path), reason)
                                      .arg(s.rowsWritten));
    }
}

void TfrmMainTessel::btTrendsClick() {
    if (!session_) return;
    if (!trendsWindow_) trendsWindow_ = new kelvara::ui::TrendsWindow(session_->Trends(), this);
    trendsWindow_->show();
    trendsWindow_->raise();
    trendsWindow_->activateWindow();
}
