// The polling loop: the only place where the board's signals become screen changes. Each step
// tests its signal without waiting, resets it and acts; the steps keep their order within a tick.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>

#include "measure/StartupCommands.h"
#include "platform/DiagLog.h"
#include "ui/BoardRefusal.h"
#include "ui/ErrorCodes.h"
#include "ui/Readouts.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedMatrix.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/UserLed.h"

using kelvara::DiagLog;
using kelvara::measure::BoardSignal;

namespace {

// A received frame keeps the line break that opened it ("\r\n{ ..."); shown as it is, every line
// would come with an empty one. The breaks inside (the unknown command's own line) stay.
QString DebugLogText(const std::string& line) {
    QString text = QString::fromLocal8Bit(line);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u'\n') ++first;
    while (last > first && text.at(last - 1) == u'\n') --last;
    return text.mid(first, last - first);
}

// One clock for the pacing of every window (monotonic, started once).
qint64 SteadyMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

}  // namespace

void TfrmMainTessel::ScheduleTick() {
    // Any thread. An idle loop is woken at once; one that has just run is woken when its hold-off
    // ends, for everything raised meanwhile: a hundred lines a second cost ten passes.
    int state = tickState_.load();
    for (;;) {
        if (state == kTickIdle) {
            if (!tickState_.compare_exchange_weak(state, kTickPosted)) continue;
            QMetaObject::invokeMethod(this, [this] { RunScheduledTick(); }, Qt::QueuedConnection);
            return;
        }
        if (state == kTickHolding) {
            if (!tickState_.compare_exchange_weak(state, kTickHoldingPending)) continue;
            return;
        }
        return;   // posted, or a pass is already due
    }
}

void TfrmMainTessel::RunScheduledTick() {
    // Posted by an idle loop. Too soon after the last pass, it waits out the rest of the hold-off
    // with everything raised meanwhile.
    const qint64 since = lastTickMs_ < 0 ? kReadoutPeriodMs : SteadyMs() - lastTickMs_;
    if (since < kReadoutPeriodMs) {
        tickState_.store(kTickHoldingPending);
        if (tickHoldOff_) tickHoldOff_->start(static_cast<int>(kReadoutPeriodMs - since));
        return;
    }
    RunTick(false);
}

void TfrmMainTessel::RunTick(bool busy) {
    // Holding from here on: a signal raised during this pass is served after the hold-off.
    tickState_.store(kTickHolding);
    lastTickMs_ = SteadyMs();
    Timer1Timer();
    // A link whose signals come faster than the hold-off keeps it running, one wake-up a pass; a
    // quiet one goes idle at once, and its next signal costs no timer's wake-up besides its own.
    int state = kTickHolding;
    if (!busy && tickState_.compare_exchange_strong(state, kTickIdle)) return;
    if (tickHoldOff_) tickHoldOff_->start(kReadoutPeriodMs);
}

void TfrmMainTessel::TickHoldOffEnded() {
    int state = kTickHoldingPending;
    if (tickState_.compare_exchange_strong(state, kTickHolding)) {
        RunTick(true);
        return;
    }
    state = kTickHolding;
    if (!tickState_.compare_exchange_strong(state, kTickIdle)) RunTick(true);   // raised just now
}

void TfrmMainTessel::Timer1Timer() {
    // 1. Received lines.
    if (session_ && session_->TakeSignal(BoardSignal::LinesQueued)) DrainReceivedLines();

    // 2. Load setting reported by the board: moves the slider, sends nothing.
    if (session_ && session_->TakeSignal(BoardSignal::LoadReported)) {
        RSlider->setValue(session_->Values().LoadLevel);
    }

    // 3. New telemetry. The buttons follow at once; the readouts are written paced, from the
    // value table as it is when they are written (a line that comes in between is not lost, only
    // never shown on its own: the screen cannot show a hundred changes a second anyway).
    if (session_ && session_->TakeSignal(BoardSignal::ValuesUpdated)) {
        btSetPointHot->setEnabled(true);
        btSetPointCold->setEnabled(true);
        btHOT->setEnabled(true);
        btCOLD->setEnabled(true);
        const kelvara::measure::BoardValues v = session_->Values();
        btHOT->setText((v.PidStatusHot & 1) != 0 ? QStringLiteral("STOP") : QStringLiteral("RUN"));
        btCOLD->setText((v.PidStatusCold & 1) != 0 ? QStringLiteral("STOP") : QStringLiteral("RUN"));
        UpdateRegulatorLamps();
        ScheduleReadouts();
    }

    // 4. Link gone.
    if (session_ && session_->TakeSignal(BoardSignal::AfterDisconnect)) {
        DiagLog::Send("******** AfterDisconnect ********");
        // Values of the connection that ended are not written over the hidden readouts.
        readoutTimer_->stop();
        led2->setOn(false);
        btSetPointHot->setEnabled(false);
        btSetPointCold->setEnabled(false);
        ShowHideControls(false);
        cbRMode->setEnabled(false);
        // Unlike the run buttons of old, nothing that needs the board stays usable without it.
        ShowBoardPresence(false);
    }

    // 5. Link up: show the readouts and bring the board into the console's state.
    if (session_ && session_->TakeSignal(BoardSignal::AfterConnect)) {
        DiagLog::Send("******** AfterConnect ********");
        ShowHideControls(true);
        cbRMode->setEnabled(true);
        ShowBoardPresence(true);
        // The history must hold the connection's first line: a board already streaming sends it
        // before a queued start would run.
        trendsStartPosted_ = true;
        session_->Trends();
        SendStartupCommands();
        // Out of this pass: the offer is a modal dialog, and a tick must not run inside a tick.
        QTimer::singleShot(0, this, [this] { OfferLeftoverRestore(); });
    }

    // 6, 7. Only worth a diagnostic line.
    if (session_ && session_->TakeSignal(BoardSignal::BeforeConnect)) {
        DiagLog::Send("******** BeforeConnect ********");
    }
    if (session_ && session_->TakeSignal(BoardSignal::BeforeDisconnect)) {
        DiagLog::Send("******** BeforeDisconnect ********");
    }

    // 8. The board's control mode. An ordinary change of the switch: its handler sends the mode
    // commands, as for the operator.
    if (session_ && session_->TakeSignal(BoardSignal::ModeReported)) {
        const int mode = session_->Identity().pcMode ? 1 : 0;
        if ((cbRMode->isChecked() ? 1 : 0) != mode) cbRMode->setChecked(mode != 0);
    }

    // 9. The board's current range: caption only, no command back.
    if (session_ && session_->TakeSignal(BoardSignal::CurrentRangeReported)) {
        const int level = session_->Identity().lowCurrentRange ? 1 : 0;
        if ((cbCurrentLevel->isChecked() ? 1 : 0) != level) SetCurrentLevelQuietly(level != 0);
    }

    // 10, 11. Link monitor.
    if (session_ && session_->TakeSignal(BoardSignal::LinkAlive)) {
        led2->setOn(true);
    }
    if (session_ && session_->TakeSignal(BoardSignal::LinkLost)) {
        led2->setOn(false);
        // A link lost by the status check never passes the device's disconnection notification;
        // raising the event here gives it the same treatment on the next tick.
        session_->RaiseSignal(BoardSignal::AfterDisconnect);
        ScheduleTick();
    }

    // A board the user may not open is retried in silence otherwise: say why on the debug page.
    if (session_ && session_->TakeSignal(BoardSignal::PermissionHints)) {
        for (const std::string& hint : session_->TakePermissionHints()) AppendDebugLine(QString::fromStdString(hint));
    }

    // A line the parser refuses changes nothing on screen; its count here is the one trace of a
    // board or cable that garbles its lines.
    if (session_ && session_->MalformedLines() != malformedShown_) {
        malformedShown_ = session_->MalformedLines();
        lbMalformed->setText(QStringLiteral("malformed telemetry lines: %1").arg(malformedShown_));
    }
}

void TfrmMainTessel::DrainReceivedLines() {
    // The signal was cleared before taking, so that a line queued meanwhile raises it again. The
    // lines are taken under the device lock and shown after it is released: the Read routine
    // never waits for the debug log.
    const std::vector<std::string> lines = session_->TakeLines();
    if (lines.empty()) return;
    // Read after taking the lines: the reader raises it before it queues the error line.
    const bool errorSeen = session_->ErrorSeen();
    const std::string lastCommand = session_->LastCommand();
    for (const std::string& line : lines) {
        AppendDebugLine(DebugLogText(AnnotateReceivedLine(line, errorSeen, lastCommand)));
        // The operator learns of a refusal where he looks, not only on the hidden debug page.
        if (const auto refusal = RefusalStatus(line, errorSeen, lastCommand))
            ShowRefusal(lastCommand, QString::fromLocal8Bit(*refusal));
    }
}

bool TfrmMainTessel::ReadoutsPending() const { return readoutTimer_ && readoutTimer_->isActive(); }

void TfrmMainTessel::ScheduleReadouts() {
    if (readoutTimer_->isActive()) return;   // the write already waiting will read the newest values
    const qint64 since = lastReadoutsMs_ < 0 ? kReadoutPeriodMs : SteadyMs() - lastReadoutsMs_;
    if (since >= kReadoutPeriodMs) {
        WriteReadouts();
    } else {
        readoutTimer_->start(static_cast<int>(kReadoutPeriodMs - since));
    }
}

void TfrmMainTessel::WriteReadouts() {
    if (!session_) return;
    lastReadoutsMs_ = SteadyMs();
    // Each setter repaints only a text or visibility that changed.
    const ReadoutTexts t = ComputeReadouts(session_->Values(), cbCurrentLevel->isChecked(), UserDecimalSeparator());
    T_HOT->setText(t.T_HOT);
    W_HOT->setText(t.W_HOT);
    V_HOT->setText(t.V_HOT);
    T_COLD->setText(t.T_COLD);
    W_COLD->setText(t.W_COLD);
    V_COLD->setText(t.V_COLD);
    V_GEN->setText(t.V_GEN);
    lbDeltaT_GEN->setText(t.lbDeltaT_GEN);
    lbDeltaT_GEN->setVisible(t.deltaTVisible);
    I_GEN->setText(t.I_GEN);
    I_LOAD->setText(t.I_LOAD);
    VrMatrixLabel3->setVisible(t.milliVisible);
    VrMatrixLabel4->setVisible(t.milliVisible);
    V_LOAD->setText(t.V_LOAD);
    lbSetPointHot->setText(t.lbSetPointHot);
    lbSetPointCold->setText(t.lbSetPointCold);
    KPD_GEN->setText(t.KPD_GEN);
    KPD_LOAD->setText(t.KPD_LOAD);
    POWER_GEN->setText(t.POWER_GEN);
    POWER_LOAD->setText(t.POWER_LOAD);
    lbU1_LOAD->setText(t.lbU1_LOAD);
    lbU1_GEN->setText(t.lbU1_GEN);
    KPD_GEN->setVisible(t.kpdGenVisible);
    KPD_LOAD->setVisible(t.kpdLoadVisible);
}

void TfrmMainTessel::SendStartupCommands() {
    // The queue sends each after the one before has been echoed or has had its 2 s; a silent
    // board delays but does not stop the next, and never this thread.
    for (const std::string_view command : kelvara::measure::kStartupCommands)
        Send(QString::fromLatin1(command.data(), static_cast<qsizetype>(command.size())),
             kelvara::measure::CommandOrigin::Console);
}

void TfrmMainTessel::SetCurrentLevelQuietly(bool checked) {
    {
        const QSignalBlocker detach(cbCurrentLevel);
        cbCurrentLevel->setChecked(checked);
    }
    cbCurrentLevelChange(nullptr);
}
