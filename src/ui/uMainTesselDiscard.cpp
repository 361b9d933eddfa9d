// Closing the console and clearing the chart ask first when they would stop a run or lose runs
// that are not on disk; with everything already in its files they go on unasked.
#include <QFileInfo>

#include "measure/ContinuousRecorder.h"
#include "ui/uMainTessel.h"

kelvara::ui::WorkInProgress TfrmMainTessel::WorkNow() const {
    kelvara::ui::WorkInProgress work;
    if (const kelvara::measure::ContinuousRecorder* recorder = Recorder()) {
        const kelvara::measure::RecordingStatus s = recorder->Status();
        if (s.recording) work.recordingFile = QFileInfo(QString::fromStdString(s.path)).fileName();
    }
    work.campaign = chart_ && chart_->CampaignRunning();
    work.sweep = sweepActive_;
    // Cleared from the chart, they are gone anyway.
    work.runsNotInFile = chart_ && !chart_->Runs().empty() ? runsNotInFile_ : 0;
    return work;
}

bool TfrmMainTessel::ConfirmDiscard(kelvara::ui::DiscardAction action) {
    const QString question = kelvara::ui::DiscardQuestion(action, WorkNow());
    if (question.isEmpty()) return true;
    const QString caption = action == kelvara::ui::DiscardAction::Close ? QStringLiteral("Close Kelvara")
                                                                         : QStringLiteral("Clear the chart");
    QWidget* owner = action == kelvara::ui::DiscardAction::Close ? static_cast<QWidget*>(this) : chart_.data();
    const bool go = Dialogs().AskYesNo(owner, caption, question);
    if (go && action == kelvara::ui::DiscardAction::Clear) runsNotInFile_ = 0;
    return go;
}
