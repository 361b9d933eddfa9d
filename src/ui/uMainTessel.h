#pragma once
// The operator console's main window: the generator page with the live readouts and the operator's
// commands, and the debug page (service view, Ctrl+Delete) with the raw command line and the log
// of every received line. It holds the bench session for the whole run, reaches the board only
// through it, and turns what the session reports into screen changes in Timer1Timer, on the GUI
// thread only.
//
// The window is split over several files: uMainTessel.cpp (life cycle, keyboard hook, service
// view), uMainTesselLayout.cpp (building the controls), uMainTesselTimer.cpp (the polling loop),
// uMainTesselCommands.cpp (operator commands), uMainTesselLog.cpp (telemetry log),
// uMainTesselRecording.cpp (continuous recording, trends window), uMainTesselSweep.cpp
// (volt-ampere sweep, chart button), uMainTesselMarker.cpp (an earlier run's marker) and
// uMainTesselPresence.cpp (the window while it has no board).
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "measure/BenchSession.h"
#include "measure/CommandQueue.h"
#include "ui/AtSetpoint.h"
#include "ui/DebugLineRing.h"
#include "ui/DiscardQuestion.h"
#include "ui/LocaleFormat.h"
#include "ui/uChartTessel.h"
#include "ui/OperatorDialogs.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

class Log;
namespace kelvara::measure {
class ContinuousRecorder;
}
namespace kelvara::ui {
class TrendsWindow;
}
class SweepRunner;

namespace kelvara::ui {
class PageScaler;
}
class HideableTabs;
class DeskTop;
class DisplayBlock;
class LedMatrix;
class LedLabel;
class UserLed;
class CheckLed;
class LedSlider;
class ShadowButton;
class VrBorder;

class TfrmMainTessel : public QWidget {
    Q_OBJECT
public:
    // Makes the session's device; the program passes nothing (the system driver), tests pass a
    // factory that hands the device a fake driver.
    using DeviceFactory = kelvara::measure::BenchSession::DeviceFactory;

    explicit TfrmMainTessel(DeviceFactory makeDevice = {}, QWidget* parent = nullptr);
    ~TfrmMainTessel() override;

    // --- what the other windows and the recording handlers use --------------------------------
    // The bench session; null after FormDestroy. Reread it in every handler: a dialog pumps messages.
    kelvara::measure::BenchSession* Session() const { return session_.get(); }
    // Format settings of the system's default locale, built once at construction.
    const TFormatSettings& LocaleFormat() const { return localeFormat_; }
    // Tests stand in another system locale.
    void SetLocaleFormat(const TFormatSettings& format) { localeFormat_ = format; }
    // The chart window (created by the program entry right after this one); may be null.
    TfrmChart* Chart() const { return chart_; }
    void SetChart(TfrmChart* chart);
    // Modal dialogs and message boxes go through here so that tests can answer them.
    OperatorDialogs& Dialogs() const { return *dialogs_; }
    void SetDialogs(std::unique_ptr<OperatorDialogs> dialogs);

    // The volt-ampere sweep's run flag, kept in the "tag" property of btVAX (0 = idle).
    int SweepRunning() const;
    void SetSweepRunning(int value);

    // Telemetry log (recording): the chosen file and its writer, once the operator started one.
    QString TelemetryLogName;
    std::unique_ptr<Log> TelemetryLog;

    // --- handlers --------------------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void PagerChange(QWidget* activePage);
    // While a sweep or campaign drives the bench, closing asks it to end and waits, without
    // holding this thread, until it has put the bench back (load off, setpoints back), saying so
    // on the status line; the window then closes by itself. After kCloseBoundMs it closes anyway.
    bool FormCloseQuery();
    static constexpr int kCloseBoundMs = 60000;
    bool Closing() const { return closing_; }
    void FormDestroy();

    // Shows or hides the live readouts (controls tagged 1; tag -1 labels follow the service view).
    void ShowHideControls(bool visible);
    // The polling loop: turns the board's signals into screen changes, in a fixed order.
    void Timer1Timer();

    // Operator commands.
    void btSetPointHotClick();
    void btSetPointColdClick();
    void btHOTClick();
    void btCOLDClick();
    // With a sender (operator or polling loop) it sends the mode commands; without one it only
    // refreshes the layout.
    void cbRModeChange(QObject* sender);
    void cbCurrentLevelChange(QObject* sender);
    void RSliderChange();
    void RSliderChanged();
    void btSendClick();
    void btTelemetryClick();
    void Button1Click();
    void VrShadowButton1Click();

    // Implemented with the recording (uMainTesselLog.cpp, uMainTesselSweep.cpp).
    void btAddToLogClick();
    void WriteTelemetryRow();
    void btVAXClick();
    void btChartClick();
    // Continuous recording and the trends window (uMainTesselRecording.cpp).
    void btRecordClick();
    void btTrendsClick();
    kelvara::measure::ContinuousRecorder* Recorder() const;
    kelvara::ui::TrendsWindow* Trends() const { return trendsWindow_; }
    // Where "Record" writes its new file; empty: ask with the file dialog.
    void SetRecordingFolder(const QString& folder) { recordingFolder_ = folder; }
    // The text the sweep shows in the chart window's status label, each time it changes.
    Q_SIGNAL void SweepStatusShown(const QString& text);

    // Appends one line to the debug log (at most kMemoMaxLines are kept). Lines are appended in
    // batches while the debug page is shown and kept aside while it is hidden.
    void AppendDebugLine(const QString& line);
    // Appends the lines kept aside now (done by itself when the debug page shows).
    void FlushDebugLog();
    static constexpr int kMemoMaxLines = 10000;

    // --- controls (object names as the window description gives them) --------------------------
    HideableTabs* Pager = nullptr;
    QWidget* TabDebug = nullptr;
    DeskTop* TabGenerator = nullptr;   // the generator page is the desk-top itself

    // Debug page.
    QLineEdit* edSend = nullptr;
    QPushButton* btSend = nullptr;
    QSpinBox* edTelemetryPeriod = nullptr;
    QPushButton* btTelemetry = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* lbMalformed = nullptr;   // telemetry lines the parser refused
    QPlainTextEdit* Memo = nullptr;

    // Generator page.
    LedLabel* VrLabel1 = nullptr;
    UserLed* led2 = nullptr;
    ShadowButton* btAddToLog = nullptr;
    ShadowButton* btChart = nullptr;
    ShadowButton* btRecord = nullptr;
    ShadowButton* btTrends = nullptr;
    LedLabel* VrLabel7 = nullptr;
    LedLabel* VrLabel4 = nullptr;
    LedLabel* VrLabel5 = nullptr;
    LedLabel* VrLabel6 = nullptr;
    DisplayBlock* HOT_DISPLAY = nullptr;
    DisplayBlock* VrBlotter2 = nullptr;
    DisplayBlock* VrBlotter3 = nullptr;
    DisplayBlock* VrBlotter4 = nullptr;
    LedMatrix* T_HOT = nullptr;
    LedMatrix* W_HOT = nullptr;
    LedMatrix* T_COLD = nullptr;
    LedMatrix* W_COLD = nullptr;
    LedMatrix* V_GEN = nullptr;
    LedMatrix* I_GEN = nullptr;
    LedMatrix* V_LOAD = nullptr;
    LedMatrix* I_LOAD = nullptr;
    LedMatrix* VrMatrixLabel3 = nullptr;   // milli mark of I_GEN
    LedMatrix* VrMatrixLabel4 = nullptr;   // milli mark of I_LOAD
    LedLabel* lbSetPointHot = nullptr;
    LedLabel* lbSetPointCold = nullptr;
    ShadowButton* btSetPointHot = nullptr;
    ShadowButton* btSetPointCold = nullptr;
    ShadowButton* btHOT = nullptr;
    ShadowButton* btCOLD = nullptr;
    LedLabel* V_HOT = nullptr;
    LedLabel* V_COLD = nullptr;
    LedLabel* lbU1_GEN = nullptr;
    LedLabel* POWER_GEN = nullptr;
    LedLabel* POWER_LOAD = nullptr;
    LedLabel* KPD_GEN = nullptr;
    LedLabel* KPD_LOAD = nullptr;
    LedLabel* lbDeltaT_GEN = nullptr;
    ShadowButton* VrShadowButton1 = nullptr;
    LedLabel* lbU1_LOAD = nullptr;
    VrBorder* VrBorder3 = nullptr;
    // Mode panel.
    VrBorder* VrBorder2 = nullptr;
    CheckLed* cbRMode = nullptr;
    LedLabel* lbRMode = nullptr;
    CheckLed* cbCurrentLevel = nullptr;
    LedLabel* lbCurrentLevel = nullptr;
    LedSlider* RSlider = nullptr;
    LedLabel* lbRValue = nullptr;
    // Sweep panel.
    VrBorder* VrBorder1 = nullptr;
    LedLabel* VrLabel2 = nullptr;
    QRadioButton* rbGen = nullptr;
    QRadioButton* rbLoad = nullptr;
    LedLabel* lbStabTime = nullptr;
    QSpinBox* edStabTime = nullptr;
    LedLabel* lbPointsCount = nullptr;
    QSpinBox* edPointsCount = nullptr;
    ShadowButton* btVAX = nullptr;
    QCheckBox* cbSteadyState = nullptr;   // the steady-state gate, off by default
    QSpinBox* edMaxWait = nullptr;        // its longest wait per point, seconds

    // Non-visual.
    QTimer* Timer1 = nullptr;          // slow safety tick; the session's change listener drives the rest
    // Made on first use: building a file dialog costs a tenth of the start-up before the first paint.
    QFileDialog* OpenDialog1();

    // Where commands go instead of the board (unit tests record them; empty: the board). Called
    // on the command queue's thread; true when the command counts as confirmed.
    using CommandSender = std::function<bool(const std::string&)>;
    void SetCommandSender(CommandSender sender);
    // Commands handed to the queue whose outcome has not come back to the window yet.
    int CommandsInFlight() const { return commandsInFlight_; }
    // The operator's status line: the last own command the board did not confirm, or one too
    // long to send. Empty while all is well.
    LedLabel* lbStatus = nullptr;
    // The readouts are written at most every kReadoutPeriodMs; true while a write waits its turn.
    // Ten times a second, an instrument display's pace: at a hundred lines a second the board's
    // noise changes every digit at every write, and each faster write repainted every readout for
    // no eye to follow (at 33 ms the repaints were two thirds of the window's cost).
    static constexpr int kReadoutPeriodMs = 100;
    bool ReadoutsPending() const;

    // Lamps: each regulator running and at its setpoint; the recording, with its file and rows.
    UserLed* ledRunHot = nullptr;
    UserLed* ledRunCold = nullptr;
    UserLed* ledAtSetpointHot = nullptr;
    UserLed* ledAtSetpointCold = nullptr;
    UserLed* ledRecording = nullptr;
    QLabel* lbRecording = nullptr;
    // "Searching for KM7240 A…" over the readouts while the window has no board.
    LedLabel* lbSearching = nullptr;
    bool BoardPresent() const { return boardPresent_; }
    // The slider and "GO" as the board's presence and a running sweep allow.
    void RefreshBoardControls();

    // What closing or clearing would stop or lose now, and the operator's answer when there is
    // something: true to go on (uMainTesselDiscard.cpp).
    kelvara::ui::WorkInProgress WorkNow() const;
    bool ConfirmDiscard(kelvara::ui::DiscardAction action);

    // The generator page's contents grow with the window (PageScaling.h).
    kelvara::ui::PageScaler* Scaler() const { return pageScaler_; }

    // The client height the layout refresh fits the window to (exposed for tests).
    int FittedClientHeight() const;
    static constexpr int kGeneratorPageWidth = 514;
    // Ctrl+Delete: toggles the service view.
    void ToggleServiceView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;   // AppEventsMessage
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();        // uMainTesselLayout.cpp
    void BuildDebugPage();
    void BuildGeneratorPage();   // in these steps, each on the page `g`:
    void BuildFrames(QWidget* g);
    void BuildTopBar(QWidget* g);
    void BuildReadoutRows(QWidget* g);
    void BuildSetpointColumn(QWidget* g);
    void BuildCircuitFigures(QWidget* g);   // GEN and LOAD: voltage, power, efficiency, N
    void BuildModePanel(QWidget* g);
    void BuildSweepPanel(QWidget* g);
    void BuildSearchingMessage(QWidget* g);
    // uMainTesselLamps.cpp
    void BuildRegulatorLamps(QWidget* g, int side, int x, int y);
    void BuildRecordingLamp();
    void ShowRecordingLamp();
    void UpdateRegulatorLamps();
    void ConnectHandlers();
    void AppEventsMessage(QObject* watched, QEvent* event);
    void RefreshLayout() { cbRModeChange(nullptr); }
    void WriteReadouts();        // step 3 of the polling loop
    void DrainReceivedLines();   // step 1
    void SendStartupCommands();  // step 5
    // Returns at once: the command queue sends it after those before it, each waiting for its
    // echo or its 2 s, and CommandFinished hears the outcome.
    void Send(const QString& command,
              kelvara::measure::CommandOrigin origin = kelvara::measure::CommandOrigin::Operator);
    void CommandFinished(const kelvara::measure::CommandOutcome& outcome);
    void ShowStatus(const QString& text);
    // A board's refusal of command: stays on the status line when that command's confirmation
    // comes in after it.
    void ShowRefusal(const std::string& command, const QString& text);
    void SendSetpoint(int side, const QString& entered);   // range check, then the command
    void ScheduleReadouts();     // step 3, paced
    // False (and says why on the debug page) when the board could not take the text.
    bool CommandFits(const QString& command, kelvara::measure::CommandOrigin origin);
    void ScheduleTick();         // coalesced, from any thread
    void SetCurrentLevelQuietly(bool checked);
    // Without a board: the searching message, board commands disabled, readouts emptied
    // (uMainTesselPresence.cpp).
    void ShowBoardPresence(bool present);
    void ClearReadouts();
    int FrameEdges() const;
    void StartPageScaling();
    void StartRecordingSupport();   // uMainTesselRecording.cpp
    // The trend history's rings are filled in full when it starts (so that its memory stays flat
    // for the whole run); that goes behind everything already waiting once the window has been
    // painted, or runs at once when the board connects first (AfterConnect).
    void StartTrendsSoon();
    void StopRecordingSupport();
    void ShowRecordingStatus();
    // The sweep runs on an engine thread of its own (uMainTesselSweep.cpp).
    void StopSweepEngine();   // asks a running sweep to end; returns at once
    void EndSweepEngine();    // ends it and waits for its thread (before the device goes)
    bool BenchBusy() const;
    void SweepEnded();        // on this thread, once the sweep's end is shown
    // A marker of an earlier run's uncontrolled end on this board: warns and offers the restore
    // (uMainTesselMarker.cpp).
    void OfferLeftoverRestore();
    void ContinueClosing();   // a run ended: close now if closing was asked and nothing runs
    struct SweepRunnerDeleter {
        void operator()(SweepRunner* runner) const;
    };

    std::unique_ptr<kelvara::measure::BenchSession> session_;
    TFormatSettings localeFormat_;
    QPointer<TfrmChart> chart_;
    std::unique_ptr<OperatorDialogs> dialogs_;
    // Wake-ups of the polling loop: idle, posted, or holding off after a tick (with or without a
    // signal raised meanwhile). A busy link wakes this thread at most once per kReadoutPeriodMs.
    enum TickState : int { kTickIdle, kTickPosted, kTickHolding, kTickHoldingPending };
    std::atomic<int> tickState_{kTickIdle};
    QTimer* tickHoldOff_ = nullptr;
    void RunScheduledTick();
    void RunTick(bool busy);
    void TickHoldOffEnded();
    qint64 lastTickMs_ = -1;
    bool destroyed_ = false;
    bool boardPresent_ = false;
    int runsNotInFile_ = 0;
    kelvara::ui::PageScaler* pageScaler_ = nullptr;
    kelvara::ui::AtSetpointRule atSetpointHot_, atSetpointCold_;       // sweeps shown on the chart whose session files failed   // from AfterConnect to AfterDisconnect
    bool sweepActive_ = false;    // from the sweep's start to its end shown here
    bool closing_ = false;        // asked to close while the bench was busy
    bool closeBoundPassed_ = false;
    QTimer* closeBound_ = nullptr;
    int commandsInFlight_ = 0;
    std::string refusalShownFor_;        // the command whose refusal the status line shows
    QTimer* readoutTimer_ = nullptr;     // single shot: the next paced write of the readouts
    qint64 lastReadoutsMs_ = -1;         // steady clock of the last write
    kelvara::ui::DebugLineRing pendingDebugLines_{kMemoMaxLines};   // received while the debug page was hidden or busy
    std::uint64_t malformedShown_ = 0;   // the count lbMalformed shows
    QTimer* debugLogTimer_ = nullptr;    // single shot: appends pendingDebugLines_ in one batch
    kelvara::ui::TrendsWindow* trendsWindow_ = nullptr;   // a child window, made on first use
    bool trendsStartPosted_ = false;
    QFileDialog* openDialog1_ = nullptr;
    QTimer* recordingStatusTimer_ = nullptr;
    QString recordingFolder_;
    std::unique_ptr<SweepRunner, SweepRunnerDeleter> sweep_;
};
