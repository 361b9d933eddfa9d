// The main window's life: construction, showing, closing, destruction, the application-wide
// keyboard hook, the service view, the layout refresh and ShowHideControls.
#include "ui/uMainTessel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "files/Log.h"
#include "measure/ContinuousRecorder.h"
#include "platform/DiagLog.h"
#include "platform/FloatEnv.h"
#include "ui/MainMenu.h"
#include "ui/PageScaling.h"
#include "ui/RangeTips.h"
#include "ui/Readouts.h"
#include "ui/RemoteAccessWindow.h"
#include "ui/WindowPlacement.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/DeskTop.h"
#include "ui/widgets/DisplayBlock.h"
#include "ui/widgets/HideableTabs.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedPalette.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/UserLed.h"
#include "ui/widgets/VrBorder.h"

using kelvara::DiagLog;

namespace {
// The slow safety tick: signals normally wake the window through the session's change listener, so
// this only covers a wake-up that could be missed (for instance one raised before the notifier
// was installed). Slow enough to cost nothing while the bench is idle.
constexpr int kSafetyTickMs = 250;
// Received lines reach the shown debug page in batches at most this often: one append and one
// scroll for a burst instead of one per line.
constexpr int kDebugLogBatchMs = 100;
}  // namespace

TfrmMainTessel::TfrmMainTessel(DeviceFactory makeDevice, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(MakeModalDialogs()) {
    BuildControls();
    kelvara::ui::ApplyRangeTips(this);
    kelvara::SetupFloatEnvironment();
    localeFormat_ = BuildFormatSettings(SystemDefaultLocaleName());
    ShowHideControls(false);

    kelvara::measure::BoardChoice board;
    board.description.clear();   // the device's own
    session_ = std::make_unique<kelvara::measure::BenchSession>(board, std::move(makeDevice));
    ShowBoardPresence(false);
    StartPageScaling();
    session_->SetChangeListener([this] { ScheduleTick(); });
    // The debug page shows at most this many; more waiting would only be dropped there.
    session_->KeepLines(kMemoMaxLines);
    StartRecordingSupport();
    kelvara::ui::AttachRemoteAccess(this, *session_);

    Memo->clear();
    edSend->clear();
    DiagLog::Clear();
    qApp->installEventFilter(this);
    RSliderChange();
    for (int i = 0; i < Pager->count(); ++i) Pager->setTabShown(i, false);

    readoutTimer_ = new QTimer(this);
    readoutTimer_->setSingleShot(true);
    connect(readoutTimer_, &QTimer::timeout, this, [this] { WriteReadouts(); });
    tickHoldOff_ = new QTimer(this);
    tickHoldOff_->setSingleShot(true);
    tickHoldOff_->setTimerType(Qt::PreciseTimer);   // never early: the readouts are then due
    tickHoldOff_->setInterval(kReadoutPeriodMs);
    connect(tickHoldOff_, &QTimer::timeout, this, [this] { TickHoldOffEnded(); });
    debugLogTimer_ = new QTimer(this);
    debugLogTimer_->setSingleShot(true);
    debugLogTimer_->setInterval(kDebugLogBatchMs);
    connect(debugLogTimer_, &QTimer::timeout, this, [this] { FlushDebugLog(); });

    ConnectHandlers();
    Timer1->setInterval(kSafetyTickMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmMainTessel::Timer1Timer);
    Timer1->start();

    FormCreate();
}

TfrmMainTessel::~TfrmMainTessel() {
    qApp->removeEventFilter(this);
    FormDestroy();
}

void TfrmMainTessel::SetChart(TfrmChart* chart) {
    chart_ = chart;
    if (!chart) return;
    TfrmChart::Services services;
    services.session = session_.get();
    services.dialogs = [this] { return &Dialogs(); };
    services.decimalSeparator = [this] { return LocaleFormat().DecimalSeparator; };
    services.confirmClear = [this] { return ConfirmDiscard(kelvara::ui::DiscardAction::Clear); };
    chart->Serve(std::move(services));
    connect(chart, &TfrmChart::campaignFinished, this, &TfrmMainTessel::ContinueClosing, Qt::UniqueConnection);
}

void TfrmMainTessel::SetDialogs(std::unique_ptr<OperatorDialogs> dialogs) {
    if (dialogs) dialogs_ = std::move(dialogs);
}

int TfrmMainTessel::SweepRunning() const { return btVAX ? btVAX->property("tag").toInt() : 0; }

void TfrmMainTessel::SetSweepRunning(int value) {
    if (btVAX) btVAX->setProperty("tag", value);
    if (value == 0) StopSweepEngine();
}

void TfrmMainTessel::FormCreate() {
    AppendDebugLine(QStringLiteral("full telemetry mask KM7240: ") +
                    QStringLiteral("%1").arg(kFullTelemetryMask, 4, 16, QLatin1Char('0')).toUpper());
}

void TfrmMainTessel::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        static const char* kRestored = "placementRestored";
        if (!property(kRestored).toBool()) {
            setProperty(kRestored, true);
            if (!RestorePlacement(this, objectName())) CentreOnScreen(this);
        }
        FormShow();
    }
    QWidget::showEvent(event);
}

void TfrmMainTessel::FormShow() { RefreshLayout(); }

void TfrmMainTessel::PagerChange(QWidget* activePage) {
    DiagLog::SendValue("PagerChange ActivePage", activePage ? activePage->objectName().toStdString() : std::string());
    if (activePage == TabGenerator) RefreshLayout();
}

bool TfrmMainTessel::BenchBusy() const { return sweepActive_ || (chart_ && chart_->CampaignRunning()); }

bool TfrmMainTessel::FormCloseQuery() {
    SetSweepRunning(0);   // a running sweep ends at its next check and takes the load off
    if (!BenchBusy() || closeBoundPassed_) return true;
    if (!closing_) {
        closing_ = true;
        // The restore runs on the engines' threads; this thread only waits to hear of its end.
        if (chart_) chart_->StopCampaign();
        ShowStatus(QStringLiteral("Closing: putting the bench back (load off, setpoints back)..."));
        if (!closeBound_) {
            closeBound_ = new QTimer(this);
            closeBound_->setSingleShot(true);
            connect(closeBound_, &QTimer::timeout, this, [this] {
                DiagLog::Send("the bench was not back within the close bound; the window closes anyway");
                closeBoundPassed_ = true;
                close();
            });
        }
        closeBound_->start(kCloseBoundMs);
    }
    return false;
}

void TfrmMainTessel::ContinueClosing() {
    if (closing_ && !BenchBusy()) close();
}

void TfrmMainTessel::closeEvent(QCloseEvent* event) {
    // Asked once: the close that follows the bench's return (ContinueClosing) goes on unasked.
    if (!closing_ && !closeBoundPassed_ && !ConfirmDiscard(kelvara::ui::DiscardAction::Close)) {
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    if (closeBound_) closeBound_->stop();
    if (closing_) ShowStatus(QString());
    closing_ = false;
    closeBoundPassed_ = false;
    SavePlacement(this, objectName());
    event->accept();
    // Closing the console ends the program even while the chart window is open.
    if (chart_) chart_->close();
    QWidget::closeEvent(event);
}

void TfrmMainTessel::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (Timer1) Timer1->stop();
    if (chart_) chart_->ReleaseSession();   // a campaign's thread uses the session's bench
    if (readoutTimer_) readoutTimer_->stop();
    if (tickHoldOff_) tickHoldOff_->stop();
    kelvara::ui::DetachRemoteAccess(this);   // the fronts serve from the session
    StopRecordingSupport();   // the trends window draws from the session's history
    if (session_) {
        session_->SetChangeListener(nullptr);
        session_.reset();   // ends the sweep (load off), the recorder, the commands, then the link
    }
    commandsInFlight_ = 0;
    EndSweepEngine();   // what the sweep's thread wrote to, once that thread is gone
}

// ---------------------------------------------------------------------------------------------
// Keyboard hook

bool TfrmMainTessel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) AppEventsMessage(watched, event);
    else if (event->type() == QEvent::Show && watched == Memo) FlushDebugLog();
    else if (event->type() == QEvent::Paint && !trendsStartPosted_ && watched->isWidgetType() &&
             static_cast<QWidget*>(watched)->window() == this)
        StartTrendsSoon();
    return false;   // the key always reaches its own target as well
}

void TfrmMainTessel::AppEventsMessage(QObject* watched, QEvent* event) {
    // A key press travels from the focus widget up to its window, passing the application's
    // filters at every step; look at it once, where it starts.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : !widget->isWindow()) return;

    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Tab is still the Tab key (Qt names it Backtab).
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        if (Pager->isTabShown(Pager->indexOf(TabDebug))) Pager->setActivePage(Pager->nextShownPage());
    } else if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
        ToggleServiceView();
    }
}

void TfrmMainTessel::ToggleServiceView() {
    V_COLD->setVisible(V_COLD->isHidden());
    V_HOT->setVisible(V_HOT->isHidden());
    const int debug = Pager->indexOf(TabDebug);
    const int generator = Pager->indexOf(TabGenerator);
    Pager->setTabShown(debug, !Pager->isTabShown(debug));
    Pager->setTabShown(generator, !Pager->isTabShown(generator));
    Pager->setActivePage(TabGenerator);
    RefreshLayout();
}

// ---------------------------------------------------------------------------------------------
// Readout visibility and layout

void TfrmMainTessel::ShowHideControls(bool visible) {
    DiagLog::SendValue("ShowHideControls Visible", visible);
    const bool serviceShown = Pager->isTabShown(Pager->indexOf(TabGenerator)) && isVisible();
    for (QWidget* child : TabGenerator->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* block = qobject_cast<DisplayBlock*>(child)) {
            block->setContentsVisible(visible);
        } else if (qobject_cast<LedLabel*>(child)) {
            const int tag = child->property("tag").toInt();
            if (tag > 0) child->setVisible(visible);
            else if (tag < 0) child->setVisible(serviceShown);
        }
    }
    if (visible && session_) {
        const kelvara::measure::BoardValues v = session_->Values();
        KPD_GEN->setVisible(EfficiencyGenShown(v.PowerGen, v.EfficiencyGen));
        KPD_LOAD->setVisible(EfficiencyLoadShown(v.PowerLoad, v.EfficiencyLoad));
    } else {
        KPD_GEN->setVisible(false);
        KPD_LOAD->setVisible(false);
    }
    cbRMode->setEnabled(visible);
    lbRMode->setTextColor(visible ? led::LabelText() : led::Dimmed());
}

int TfrmMainTessel::FrameEdges() const {
    // Qt's frame metrics stand where a Windows console would take its 3-D edge and sizing-frame heights.
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
}

void TfrmMainTessel::StartPageScaling() {
    // The design: the page's width as built, and its height down to the layout's reference control.
    pageScaler_ = new kelvara::ui::PageScaler(
        TabGenerator,
        [this] {
            const QWidget* reference = cbRMode->isChecked() ? static_cast<const QWidget*>(VrBorder2) : cbRMode;
            const QRect r = pageScaler_->DesignGeometry(reference);
            return QSizeF(kGeneratorPageWidth, r.y() + r.height() + r.x());
        },
        FrameEdges());
}

int TfrmMainTessel::FittedClientHeight() const {
    const QWidget* reference = cbRMode->isChecked() ? static_cast<const QWidget*>(VrBorder2) : cbRMode;
    const int edge = FrameEdges();
    const int frame = 0;
    const int tabs = Pager->isTabShown(Pager->indexOf(TabGenerator)) ? Pager->tabHeight() : 0;
    const QWidget* menu = layout() ? layout()->menuBar() : nullptr;
    return reference->y() + reference->height() + reference->x() + edge + frame + tabs + (menu ? menu->sizeHint().height() : 0);
}

void TfrmMainTessel::AppendDebugLine(const QString& line) {
    // Kept aside while nobody can see the page: a hidden debug log costs a string per line.
    pendingDebugLines_.Push(line);
    if (debugLogTimer_ && Memo->isVisible() && !debugLogTimer_->isActive()) debugLogTimer_->start();
}

void TfrmMainTessel::FlushDebugLog() {
    if (debugLogTimer_) debugLogTimer_->stop();
    if (pendingDebugLines_.Empty()) return;
    Memo->appendPlainText(pendingDebugLines_.TakeJoined(u'\n'));
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
    Memo->horizontalScrollBar()->setValue(Memo->horizontalScrollBar()->minimum());
}
