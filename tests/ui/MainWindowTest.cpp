// The main window offscreen, with its device on a fake driver that no link monitor cycle
// addresses (no descriptor), so that only the test raises the device's signals. Commands are
// recorded on the command queue's thread instead of waiting for a board; dialogs are answered by
// a script.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <deque>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "platform/DiagLog.h"
#include "support/FakeUsbSerialDriver.h"
#include "ui/WindowPlacement.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/DeskTop.h"
#include "ui/widgets/DisplayBlock.h"
#include "ui/widgets/HideableTabs.h"
#include "ui/PageScaling.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedMatrix.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/UserLed.h"
#include "ui/widgets/VrBorder.h"

namespace {

using Commands = std::vector<std::string>;

// The exact start-up sequence a connection sends, compared whole and in order against what the
// queue recorded.
const Commands kStartup = {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff"};

// Answers the window's dialogs from a queue and records what it was asked and told.
class ScriptedDialogs : public OperatorDialogs {
public:
    // Consumed front-first, one per InputQuery; when empty, InputQuery returns nullopt, the same
    // answer a queued nullopt gives.
    std::deque<std::optional<QString>> answers;
    // Each grows by one entry per call, so first() and last() pick the earliest and the latest
    // dialog or message of a test.
    QStringList captions, prompts, initialTexts, errors, warnings;

    std::optional<QString> InputQuery(QWidget*, const QString& caption, const QString& prompt,
                                      const QString& initial) override {
        captions << caption;
        prompts << prompt;
        initialTexts << initial;
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the default locale so that figures such as "55.56" do not depend on the machine;
        // tests that switch to German rely on TearDown setting it back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        auto driver = std::make_shared<kelvara::test::FakeUsbSerialDriver>();
        window_ = std::make_unique<TfrmMainTessel>([driver] {
            auto device = std::make_unique<TTesselDevice>(driver);
            device->SetFTDI_Descriptor("");   // nothing for the link monitor to open
            return device;
        });
        auto dialogs = std::make_unique<ScriptedDialogs>();
        dialogs_ = dialogs.get();
        window_->SetDialogs(std::move(dialogs));
        window_->SetLocaleFormat(BuildFormatSettings("en_US"));
        // Runs on the command queue's thread, hence the lock around sent_; it returns confirm_,
        // read under the same lock as the test writes it.
        window_->SetCommandSender([this](const std::string& c) {
            std::lock_guard lock(sentMutex_);
            sent_.push_back(c);
            return confirm_;
        });
        // Shown and exposed first: isVisible checks on children are false for any widget whose
        // window was never shown.
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override {
        // The window owns the dialogs, so dialogs_ must not be used after this reset.
        window_.reset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    TTesselDevice& Device() { return window_->Session()->Device(); }
    TfrmMainTessel& W() { return *window_; }
    template <typename T = QWidget>
    T* Find(const char* name) {
        // A missing name fails the test with that name but still returns nullptr, which is why
        // some tests ASSERT_NE on the result before using it.
        T* w = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // What the queue sent since the last call, once every outcome has come back to the window.
    Commands TakeSent() {
        // qWaitFor runs the event loop until every outcome has come back to the window;
        // std::exchange empties sent_, so the next call returns only commands sent after this one.
        EXPECT_TRUE(QTest::qWaitFor([this] { return W().CommandsInFlight() == 0; }, 5000));
        std::lock_guard lock(sentMutex_);
        return std::exchange(sent_, {});
    }
    QStringList MemoLines() {
        // Flushed first so that lines the window still holds back are in the Memo before it is
        // read; value(0) of the result is an empty string on an empty log.
        W().FlushDebugLog();
        return W().Memo->toPlainText().split(u'\n');
    }

    void Connect() {
        // One tick handles the connection directly, without waiting for the timer; TakeSent drops
        // the start-up commands so that each test sees only its own.
        Device().AfterConnect.Set();
        W().Timer1Timer();
        TakeSent();
    }
    // One telemetry line's signal, and the readouts written from it (they are paced).
    void Telemetry() {
        // The readouts are written on a pace, not at once, so the wait for ReadoutsPending to
        // clear is what makes their texts checkable.
        Device().ValuesUpdated.Set();
        W().Timer1Timer();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !W().ReadoutsPending(); }, 5000));
    }
    // Ctrl+Delete as the operator presses it: to the focused widget, through the application.
    void PressCtrlDelete() {
        // Sent to the focused widget so the key travels the same shortcut path as a real key
        // press; with nothing focused the window takes it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
        QTest::keyClick(target, Qt::Key_Delete, Qt::ControlModifier);
    }

    std::unique_ptr<TfrmMainTessel> window_;
    ScriptedDialogs* dialogs_ = nullptr;
    std::mutex sentMutex_;
    Commands sent_;
    bool confirm_ = true;   // under sentMutex_: what the recorded commands report
};

TEST_F(MainWindow, StartsDisconnectedWithTheMaskLineFirst) {
    EXPECT_EQ(W().windowTitle(), "Varn Kelvara");
    // The mask line is the log's first line before any connection.
    EXPECT_EQ(MemoLines().value(0), "full telemetry mask KM7240: 87FF");
    EXPECT_EQ(W().edSend->text(), "");
    EXPECT_FALSE(W().led2->isOn());
    // Every readout and the sweep panel are hidden while no board is connected.
    for (const char* name : {"T_HOT", "W_HOT", "T_COLD", "W_COLD", "V_GEN", "I_GEN", "V_LOAD", "I_LOAD", "lbSetPointHot",
                             "lbSetPointCold", "lbU1_GEN", "POWER_GEN", "POWER_LOAD", "KPD_GEN", "KPD_LOAD", "lbDeltaT_GEN",
                             "lbU1_LOAD", "V_HOT", "V_COLD", "RSlider", "VrBorder1", "VrBorder2", "btVAX"}) {
        EXPECT_FALSE(Find(name)->isVisible()) << name;
    }
    for (const char* name : {"btSetPointHot", "btSetPointCold", "btHOT", "btCOLD", "cbRMode", "cbCurrentLevel", "RSlider", "btVAX"}) {
        EXPECT_FALSE(Find(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(W().lbSearching->isVisible());
    for (const char* name : {"btAddToLog", "btChart", "VrShadowButton1"}) {
        EXPECT_TRUE(Find(name)->isEnabled() && Find(name)->isVisible()) << name;
    }
    // The generator button starts at N=127, the same text the N dialog later offers as its initial
    // value.
    EXPECT_EQ(Find<ShadowButton>("VrShadowButton1")->text(), "N=127");
    EXPECT_EQ(W().lbRMode->text(), "Local");
    EXPECT_EQ(W().lbRValue->text(), "0 %");
    EXPECT_EQ(W().lbRMode->textColor(), QColor(0x6b, 0x74, 0x70)) << "caption greyed while disconnected";
    EXPECT_EQ(Find("lbU1_GEN")->property("tag").toInt(), 1);
    EXPECT_EQ(Find("V_HOT")->property("tag").toInt(), -1);
    EXPECT_EQ(Find<QSpinBox>("edTelemetryPeriod")->value(), 10);
    EXPECT_EQ(Find<QSpinBox>("edStabTime")->value(), 2);
    EXPECT_EQ(Find<QSpinBox>("edPointsCount")->minimum(), 2);
    EXPECT_EQ(Find<QSpinBox>("edPointsCount")->maximum(), 20);
    EXPECT_TRUE(Find<QRadioButton>("rbGen")->isChecked());
    // Local mode: the window ends just below the mode switch.
    EXPECT_EQ(W().height(), W().FittedClientHeight());
    // In local mode the window's bottom cuts off the lower border frame, which belongs to the
    // PC-mode sweep panel.
    EXPECT_LT(W().height(), W().VrBorder2->y() + W().VrBorder2->height());
    EXPECT_EQ(W().Pager->tabHeight(), 0);
    EXPECT_EQ(W().Pager->activePage(), W().TabGenerator);
}

TEST_F(MainWindow, ConnectSendsTheStartupCommandsAndDisconnectHidesTheReadouts) {
    // Link alive and connection in the same tick: the LED lights and the start-up commands go out
    // together.
    Device().LinkAlive.Set();
    Device().AfterConnect.Set();
    W().Timer1Timer();
    EXPECT_EQ(TakeSent(), kStartup);
    EXPECT_TRUE(W().led2->isOn());
    EXPECT_TRUE(W().cbRMode->isEnabled());
    EXPECT_TRUE(W().T_HOT->isVisible());
    EXPECT_TRUE(W().lbSetPointHot->isVisible());
    EXPECT_FALSE(W().lbSearching->isVisible());
    EXPECT_FALSE(W().V_HOT->isVisible()) << "service readouts only in the service view";
    EXPECT_FALSE(W().btSetPointHot->isEnabled()) << "buttons wait for the first values";

    Device().Values.PidStatusHot = 0x03;
    Device().Values.PidStatusCold = 0x02;
    Device().Values.THot = 55.555f;
    Telemetry();
    // 55.555 becomes "55.56": two decimals, rounded.
    EXPECT_EQ(W().T_HOT->text(), "55.56");
    for (auto* b : {W().btSetPointHot, W().btSetPointCold, W().btHOT, W().btCOLD}) EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(W().btHOT->text(), "STOP");
    EXPECT_EQ(W().btCOLD->text(), "RUN");

    // A link lost by the status check: LED off at once, the disconnection one tick later.
    Device().LinkLost.Set();
    // The link-lost step only turns the LED off and raises AfterDisconnect; the readouts stay
    // until the next tick serves that signal.
    W().Timer1Timer();
    EXPECT_FALSE(W().led2->isOn());
    EXPECT_TRUE(W().T_HOT->isVisible());
    EXPECT_TRUE(Device().AfterDisconnect.IsSet());
    W().Timer1Timer();
    EXPECT_FALSE(W().T_HOT->isVisible());
    EXPECT_FALSE(W().lbSetPointHot->isVisible());
    EXPECT_FALSE(W().btSetPointHot->isEnabled());
    EXPECT_FALSE(W().cbRMode->isEnabled());
    // Nothing that needs the board stays usable, and no figure of the lost link waits to be shown
    // as live when the next one comes up.
    EXPECT_FALSE(W().btHOT->isEnabled());
    EXPECT_FALSE(W().btCOLD->isEnabled());
    EXPECT_EQ(W().T_HOT->text(), "");
    EXPECT_EQ(W().lbSetPointHot->text(), "");
    EXPECT_TRUE(W().lbSearching->isVisible());
    // A disconnection sends no command of its own.
    EXPECT_TRUE(TakeSent().empty());

    // And back: the start-up commands again.
    Device().AfterConnect.Set();
    W().Timer1Timer();
    EXPECT_EQ(TakeSent(), kStartup);
    EXPECT_TRUE(W().T_HOT->isVisible());
}

TEST_F(MainWindow, OneTickRunsItsStepsInOrder) {
    std::vector<std::string> diag;
    // Keeps only messages starting with "********" (rfind at 0 is a prefix test); the observer
    // captures diag by reference and is removed before diag goes out of scope.
    kelvara::DiagLog::SetObserver([&diag](const kelvara::DiagMessage& m) {
        if (m.text.rfind("********", 0) == 0) diag.push_back(m.text);
    });
    Device().Values.THot = 42.0f;
    // Everything at once: the values are written, hidden and emptied by the disconnection (they
    // were the lost link's), shown again by the connection, which then sends its commands; the
    // link-lost step comes last and leaves the disconnection for the next tick.
    for (kelvara::Signal* s : {&Device().ValuesUpdated, &Device().AfterDisconnect, &Device().AfterConnect,
                               &Device().BeforeConnect, &Device().BeforeDisconnect, &Device().LinkAlive,
                               &Device().LinkLost}) {
        s->Set();
    }
    W().Timer1Timer();
    kelvara::DiagLog::SetObserver(nullptr);
    EXPECT_EQ(diag, (std::vector<std::string>{"******** AfterDisconnect ********", "******** AfterConnect ********",
                                              "******** BeforeConnect ********", "******** BeforeDisconnect ********"}));
    // Empty yet visible: THot 42 was written first, then emptied by the disconnection, and the
    // connection showed the readouts again without new values.
    EXPECT_EQ(W().T_HOT->text(), "");
    EXPECT_TRUE(W().T_HOT->isVisible());
    EXPECT_FALSE(W().led2->isOn()) << "link lost after link alive";
    for (kelvara::Signal* s : {&Device().ValuesUpdated, &Device().AfterConnect, &Device().BeforeConnect,
                               &Device().BeforeDisconnect, &Device().LinkAlive, &Device().LinkLost}) {
        EXPECT_FALSE(s->IsSet());
    }
    // Left set by the link-lost step that ran last, and served only at the next tick.
    EXPECT_TRUE(Device().AfterDisconnect.IsSet());
    // Waiting for the queue runs the event loop, and with it the tick the link loss asked for.
    EXPECT_EQ(TakeSent(), kStartup);
    // This tick serves that disconnection and hides the readouts.
    W().Timer1Timer();
    EXPECT_FALSE(W().T_HOT->isVisible());
}

TEST_F(MainWindow, ReadoutsFollowTheValueTable) {
    Connect();
    // A reference into the device's live table; changes after a Telemetry call show only at the
    // next write.
    TTelemetryData& v = Device().Values;
    v.IGen = 0.0123f;
    v.ILoad = 0.002f;
    v.PowerGen = 0.0123f;
    v.EfficiencyGen = 5.0f;
    v.PowerLoad = 0.00049f;
    v.EfficiencyLoad = 5.0f;
    v.QHot = 3.0f;
    // A factor of 0 is what makes the hot sensor readout below read "V sensor: INF".
    v.HotSensorFactor = 0.0f;
    Telemetry();
    // 0.0123 is shown as "0.012", three decimals in the high range; the same figure as power reads
    // 12.3 mW.
    EXPECT_EQ(W().I_GEN->text(), "0.012");
    EXPECT_FALSE(W().VrMatrixLabel3->isVisible());
    EXPECT_EQ(W().POWER_GEN->text(), "Power: 12.3 mW");
    EXPECT_TRUE(W().KPD_GEN->isVisible());
    EXPECT_FALSE(W().KPD_LOAD->isVisible()) << "PowerLoad below the threshold";
    EXPECT_FALSE(W().lbDeltaT_GEN->isVisible());
    EXPECT_EQ(W().V_HOT->text(), "V sensor: INF");

    // The board reports its low range: caption and milliamperes, no command back.
    Device().SetCurrentLevel(1);
    W().Timer1Timer();
    EXPECT_TRUE(W().cbCurrentLevel->isChecked());
    EXPECT_EQ(W().lbCurrentLevel->text(), "Low Load");
    EXPECT_TRUE(TakeSent().empty());
    v.IGen = 0.003f;
    v.EfficiencyGen = std::numeric_limits<float>::quiet_NaN();
    Telemetry();
    // In the low range 0.003 reads "3.0" and 0.002 reads "2.0": the value times 1000 with one
    // decimal.
    EXPECT_EQ(W().I_GEN->text(), "3.0");
    EXPECT_EQ(W().I_LOAD->text(), "2.0");
    EXPECT_TRUE(W().VrMatrixLabel3->isVisible());
    EXPECT_TRUE(W().VrMatrixLabel4->isVisible());
    EXPECT_FALSE(W().lbDeltaT_GEN->isVisible());
    EXPECT_FALSE(W().KPD_GEN->isVisible()) << "NaN efficiency";
    // 0.0029 shows lbDeltaT_GEN where 0.003 did not, so its threshold lies between the two.
    v.IGen = 0.0029f;
    Telemetry();
    EXPECT_TRUE(W().lbDeltaT_GEN->isVisible());

    // The user's decimal separator.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    v.THot = 21.5f;
    Telemetry();
    // German locale: the decimal separator becomes a comma, "21,50".
    EXPECT_EQ(W().T_HOT->text(), "21,50");
}

TEST_F(MainWindow, ReceivedLinesWithErrorTexts) {
    Device().QueueLine("<ERROR-08");   // before the reader has met an error answer
    W().Timer1Timer();
    EXPECT_EQ(MemoLines().last(), "<ERROR-08");

    // With ErrorSeen set and a stored last command, error lines gain their meaning in parentheses
    // and the command they refer to is logged after the first of them.
    Device().StoreLastCmd("16");
    Device().ErrorSeen.Set();
    Device().QueueLine("\r\n{ 1\t2 }");   // the frame keeps the break that opened it
    Device().QueueLine("<ERROR-08");
    Device().QueueLine("<ERROR-80");
    W().Timer1Timer();
    const QStringList lines = MemoLines();
    // At least the mask line, the first error line and the four lines checked below.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"{ 1\t2 }", "<ERROR-08 (unknown command)", "16", "<ERROR-80 (input voltage error)"}));
    // All queued lines were taken in one tick, so LineQueued is cleared.
    EXPECT_FALSE(Device().LineQueued.IsSet());
    EXPECT_TRUE(Device().ErrorSeen.IsSet()) << "nobody resets it";
    EXPECT_EQ(lines.first(), "full telemetry mask KM7240: 87FF");
}

TEST_F(MainWindow, TheBoardsRefusalIsShownOnTheStatusLine) {
    Connect();
    Device().Values.TSetPointHot = 80.0f;
    Device().Values.TSetPointCold = 20.0f;
    Device().SetTMax(0, 150.0f);
    Device().SetTMin(1, 5.0f);
    Device().SetTMax(1, 80.0f);
    // The refusal comes in before the command's confirmation has reached the window: the
    // confirmation must not wipe it.
    dialogs_->answers = {QStringLiteral("50")};
    W().btSetPointColdClick();
    // Stored and queued before the tick, while the command's outcome has not yet reached the
    // window; TakeSent afterwards lets the confirmation arrive after the refusal.
    Device().StoreLastCmd("30 1 , 50");
    Device().ErrorSeen.Set();
    Device().QueueLine("<ERROR-04");
    W().Timer1Timer();
    EXPECT_EQ(TakeSent(), Commands{"30 1 , 50"});
    EXPECT_EQ(W().lbStatus->text(), "The board refused \"30 1 , 50\": access denied");
    EXPECT_EQ(MemoLines().last(), "<ERROR-04 (access denied)");

    // The next command that goes through clears it.
    W().btCOLDClick();
    TakeSent();
    EXPECT_EQ(W().lbStatus->text(), "");
    // A service command typed on the debug page is refused on the status line too.
    Device().StoreLastCmd("99");
    Device().QueueLine("<ERROR-08");
    W().Timer1Timer();
    EXPECT_EQ(W().lbStatus->text(), "The board refused \"99\": unknown command");
}

TEST_F(MainWindow, ASweepEntryTheBoxCannotTakeIsRefusedWithAMessage) {
    Connect();
    // PC mode shows the sweep panel where edPointsCount lives; TakeSent drops the mode change's
    // own commands.
    Device().SetPCMode(1);
    W().Timer1Timer();
    TakeSent();
    auto* points = Find<QSpinBox>("edPointsCount");
    ASSERT_NE(points, nullptr);
    // "300" is above the maximum of 20 and "abc" is not a number; both leave the previous value 10
    // and name it in the status line.
    for (const char* typed : {"300", "abc"}) {
        points->setFocus();
        points->selectAll();
        QTest::keyClicks(points, QString::fromLatin1(typed));
        QTest::keyClick(points, Qt::Key_Return);
        points->clearFocus();
        EXPECT_EQ(points->value(), 10) << typed;
        EXPECT_EQ(W().lbStatus->text(), QStringLiteral("Number of Points: \"%1\" refused, a whole number from 2 to "
                                                       "20 is needed; 10 kept")
                                            .arg(QString::fromLatin1(typed)));
    }
    // A number in range is taken without a word.
    const QString before = W().lbStatus->text();
    points->setFocus();
    points->selectAll();
    QTest::keyClicks(points, QStringLiteral("12"));
    QTest::keyClick(points, Qt::Key_Return);
    EXPECT_EQ(points->value(), 12);
    EXPECT_EQ(W().lbStatus->text(), before);
}

TEST_F(MainWindow, TheDebugLogKeepsTheLastTenThousandLines) {
    for (int i = 0; i < TfrmMainTessel::kMemoMaxLines + 5; ++i) Device().QueueLine("line " + std::to_string(i));
    W().Timer1Timer();
    const QStringList lines = MemoLines();
    EXPECT_EQ(W().Memo->blockCount(), TfrmMainTessel::kMemoMaxLines);
    EXPECT_EQ(lines.first(), "line 5");
    EXPECT_EQ(lines.last(), "line 10004");
}

TEST_F(MainWindow, PcModeAnswersSwitchTheModeOnce) {
    Connect();
    Device().SetPCMode(1);
    W().Timer1Timer();
    EXPECT_TRUE(W().cbRMode->isChecked());
    EXPECT_EQ(W().lbRMode->text(), "PC Mode");
    // The first PC-mode answer switches the mode and sends these three commands; the window then
    // grows to include the sweep panel.
    EXPECT_EQ(TakeSent(), (Commands{"16 0", "06 0 2 20 0", "19"}));
    EXPECT_TRUE(W().VrBorder2->isVisible());
    EXPECT_TRUE(W().btVAX->isVisible());
    EXPECT_EQ(W().height(), W().FittedClientHeight());
    EXPECT_GT(W().height(), W().VrBorder2->y() + W().VrBorder2->height());

    // A second identical answer changes nothing and sends nothing.
    Device().SetPCMode(1);
    W().Timer1Timer();
    EXPECT_TRUE(TakeSent().empty()) << "already in PC mode";

    // The operator switches back to local control.
    QTest::mouseClick(W().cbRMode, Qt::LeftButton);
    EXPECT_FALSE(W().cbRMode->isChecked());
    EXPECT_EQ(W().lbRMode->text(), "Local");
    EXPECT_EQ(TakeSent(), (Commands{"16 1", "19 1"}));
    EXPECT_FALSE(W().VrBorder2->isVisible());
}

TEST_F(MainWindow, OperatorCurrentRangeAndRunButtons) {
    Connect();
    Device().SetPCMode(1);
    W().Timer1Timer();
    TakeSent();
    // Each click toggles the box and sends one command; after the two clicks the caption reads
    // High Load.
    QTest::mouseClick(W().cbCurrentLevel, Qt::LeftButton);
    EXPECT_EQ(TakeSent(), (Commands{"19 0"}));
    QTest::mouseClick(W().cbCurrentLevel, Qt::LeftButton);
    EXPECT_EQ(TakeSent(), (Commands{"19 1"}));
    EXPECT_EQ(W().lbCurrentLevel->text(), "High Load");

    Telemetry();
    // Changed after the last telemetry write: the clicks act on the table, but the captions follow
    // only a later status.
    Device().Values.PidStatusHot = 0x01;
    Device().Values.PidStatusCold = 0x00;
    QTest::mouseClick(W().btHOT, Qt::LeftButton);
    QTest::mouseClick(W().btCOLD, Qt::LeftButton);
    EXPECT_EQ(TakeSent(), (Commands{"30 0 0", "30 1 1"}));
    EXPECT_EQ(W().btHOT->text(), "RUN") << "the caption waits for the board's status";
}

TEST_F(MainWindow, SetpointsAreCheckedAgainstTheOtherSideAndTheLimits) {
    Device().Values.TSetPointHot = 80.0f;
    Device().Values.TSetPointCold = 20.0f;
    Device().SetTMin(0, 0.0f);
    Device().SetTMax(0, 150.0f);
    Device().SetTMin(1, -10.0f);
    Device().SetTMax(1, 90.0f);
    // Command empty means the entry must be refused with the error message and nothing sent.
    struct Case {
        bool hot;
        const char* entry;
        QLocale user;
        const char* command;   // empty: refused
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Hot must lie from the cold setpoint 20 to its own TMax 150; cold from its TMin -10 to the
    // hot setpoint 80, which is narrower than its TMax 90. "1,000.5" is refused: a group separator
    // is not accepted.
    const Case cases[] = {
        {true, "20", us, "30 0 , 20"},
        {true, "150", us, "30 0 , 150"},
        {true, "19.99", us, ""},
        {true, "150.01", us, ""},
        {true, "85,5", de, "30 0 , 85.5"},
        {true, "85,5", us, "30 0 , 85.5"},   // a decimal comma or point, whatever the user's format
        {true, "85.5", de, "30 0 , 85.5"},
        {true, "1,000.5", us, ""},
        {true, "", us, ""},
        {true, "abc", us, ""},
        {false, "80", us, "30 1 , 80"},
        {false, "-10", us, "30 1 , -10"},
        {false, "80.01", us, ""},
        {false, "-10.5", us, ""},
        {false, "12,5", de, "30 1 , 12.5"},
    };
    for (const Case& c : cases) {
        // Each case sets its own user locale; the error texts below stay in the window's format
        // set in SetUp.
        QLocale::setDefault(c.user);
        dialogs_->errors.clear();
        dialogs_->answers = {QString::fromLatin1(c.entry)};
        c.hot ? W().btSetPointHotClick() : W().btSetPointColdClick();
        const Commands sent = TakeSent();
        // A non-empty expected command means the entry must be accepted.
        if (*c.command) {
            EXPECT_EQ(sent, Commands{c.command}) << c.entry;
            EXPECT_TRUE(dialogs_->errors.isEmpty()) << c.entry;
        } else {
            EXPECT_TRUE(sent.empty()) << c.entry;
            EXPECT_EQ(dialogs_->errors, QStringList{c.hot ? "this value must be between 20.00 and 150.00"
                                                          : "this value must be between -10.00 and 80.00"})
                << c.entry;
        }
    }
    // The board's own limit binds where it is the narrower one.
    QLocale::setDefault(us);
    // TMax 60 is now below the hot setpoint 80, so the range becomes -10 to 60 and 70 is refused.
    Device().SetTMax(1, 60.0f);
    dialogs_->errors.clear();
    dialogs_->answers = {QStringLiteral("70")};
    W().btSetPointColdClick();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(dialogs_->errors, QStringList{"this value must be between -10.00 and 60.00"});
    // The first caption comes from the first hot case, the last from this cold click.
    EXPECT_EQ(dialogs_->captions.first(), "Change Setpoint HOT");
    EXPECT_EQ(dialogs_->captions.last(), "Change Setpoint COLD");
    EXPECT_EQ(dialogs_->prompts.first(), "Enter new value:");
    // The dialog offers the current setpoint with two decimals, 80.00 for hot and 20.00 for cold.
    EXPECT_EQ(dialogs_->initialTexts.first(), "80.00");
    EXPECT_EQ(dialogs_->initialTexts.last(), "20.00");

    // The dialog and the message speak the system locale, whatever the user's own settings.
    W().SetLocaleFormat(BuildFormatSettings("de_DE"));
    QLocale::setDefault(us);
    dialogs_->errors.clear();
    dialogs_->answers = {QStringLiteral("151")};
    W().btSetPointHotClick();
    // The window's format is now German, so the dialog offers "80,00" even though the default
    // locale is US.
    EXPECT_EQ(dialogs_->initialTexts.last(), "80,00");
    EXPECT_EQ(dialogs_->errors, QStringList{"this value must be between 20,00 and 150,00"});

    // Cancelling sends nothing and says nothing.
    dialogs_->errors.clear();
    // A queued nullopt is a cancelled dialog.
    dialogs_->answers = {std::nullopt};
    W().btSetPointHotClick();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(dialogs_->errors.isEmpty());
}

TEST_F(MainWindow, SliderSendsOnlyWhenTheOperatorIsDone) {
    Connect();
    Device().SetPCMode(1);
    W().Timer1Timer();
    TakeSent();
    LedSlider* slider = W().RSlider;
    ASSERT_TRUE(slider->isVisible());

    // Program code and the board's load report move it silently.
    slider->setValue(128);
    // 128 of 255 is 50.2 %, shown as "50 %"; 255 shows "100 %".
    EXPECT_EQ(W().lbRValue->text(), "50 %");
    Device().Values.LoadLevel = 255;
    Device().LoadReported.Set();
    W().Timer1Timer();
    EXPECT_EQ(slider->value(), 255);
    EXPECT_EQ(W().lbRValue->text(), "100 %");
    // One wheel notch down moves the slider but sends nothing.
    QWheelEvent wheel(QPointF(20, 10), slider->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_LT(slider->value(), 255);
    EXPECT_TRUE(TakeSent().empty());

    // A drag sends once, at the release, for the final position.
    const int y = slider->height() / 2;
    // Pressed in the middle, dragged to x = 2 where the value reaches 0; nothing goes out until
    // the release.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(2, y), slider->mapToGlobal(QPointF(2, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(TakeSent().empty());
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    EXPECT_EQ(TakeSent(), Commands{"06 0 2 20 00"});

    // Keyboard steps send once, for the last position, when the keys have been still a while.
    auto keysSettled = [slider] { return QTest::qWaitFor([slider] { return !slider->keyStepsPending(); }, 5000); };
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_TRUE(slider->keyStepsPending());
    EXPECT_TRUE(TakeSent().empty()) << "nothing while the keys move";
    ASSERT_TRUE(keysSettled());
    // The last two hex digits follow the slider's final value: three steps from 0 give 03, 127
    // plus one gives 80, End gives FF.
    EXPECT_EQ(TakeSent(), Commands{"06 0 2 00 03"});
    slider->setValue(127);
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(keysSettled());
    EXPECT_EQ(TakeSent(), Commands{"06 0 2 00 80"});
    QTest::keyClick(slider, Qt::Key_End);
    ASSERT_TRUE(keysSettled());
    EXPECT_EQ(TakeSent(), Commands{"06 0 2 00 FF"});
    QTest::keyClick(slider, Qt::Key_End);   // already there: nothing changes, nothing is sent
    QTest::keyClick(slider, Qt::Key_Left);  // and back where it was: nothing to send either
    QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_TRUE(keysSettled());
    EXPECT_TRUE(TakeSent().empty());

    // A drag that starts while key steps wait sends once, at its release.
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    EXPECT_FALSE(slider->keyStepsPending());
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    EXPECT_EQ(TakeSent(), Commands{"06 0 2 20 00"});
}

TEST_F(MainWindow, HandlersReturnWhileTheQueueSendsInOrder) {
    Connect();
    // A board that takes its time: each command waits here until the test lets it go.
    std::mutex gateMutex;
    std::condition_variable gateMoved;
    int allowed = 0;
    Commands held;
    // Replaces the fixture's sender and captures locals by reference; the wait for no commands in
    // flight before the end keeps them alive until every send has returned.
    W().SetCommandSender([&](const std::string& c) {
        std::unique_lock lock(gateMutex);
        held.push_back(c);
        gateMoved.notify_all();
        gateMoved.wait(lock, [&] { return allowed >= static_cast<int>(held.size()); });
        return true;
    });
    Device().Values.PidStatusHot = 0x00;
    W().btHOTClick();                                     // returns although the board has not answered
    W().cbCurrentLevel->setChecked(true);
    W().edTelemetryPeriod->setValue(20);
    W().btTelemetryClick();
    // All three handlers have returned while the first command is still blocked.
    EXPECT_EQ(W().CommandsInFlight(), 3);
    {
        std::unique_lock lock(gateMutex);
        ASSERT_TRUE(gateMoved.wait_for(lock, std::chrono::seconds(5), [&] { return !held.empty(); }));
        EXPECT_EQ(held, Commands{"30 0 1"}) << "the next waits for the one before";
        // Releases every command still to come.
        allowed = 100;
        gateMoved.notify_all();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return W().CommandsInFlight() == 0; }, 5000));
    std::lock_guard lock(gateMutex);
    EXPECT_EQ(held, (Commands{"30 0 1", "19 0", "02 20 87FF"}));
}

TEST_F(MainWindow, CommandsTheBoardDidNotConfirmAreShown) {
    {
        std::lock_guard lock(sentMutex_);
        // Written under the lock because the sender reads it on the queue's thread.
        confirm_ = false;
    }
    EXPECT_EQ(W().lbStatus->text(), "");
    Connect();   // the console's own commands: the debug page only
    EXPECT_EQ(W().lbStatus->text(), "");
    QStringList lines = MemoLines();
    // Only the last two lines are checked; the start-up commands go only to the debug log, the
    // status line stays empty.
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"Command not confirmed by the board: 40",
                                                         "Command not confirmed by the board: 02 10 87ff"}));

    Device().Values.PidStatusHot = 0x01;
    W().btHOTClick();
    TakeSent();
    EXPECT_EQ(W().lbStatus->text(), "Not confirmed: 30 0 0");
    EXPECT_EQ(MemoLines().last(), "Command not confirmed by the board: 30 0 0");

    // The service user's commands are answered on the debug page, where they were typed.
    W().Button1Click();
    TakeSent();
    EXPECT_EQ(MemoLines().last(), "Command not confirmed by the board: 02 10 0");
    EXPECT_EQ(W().lbStatus->text(), "Not confirmed: 30 0 0");

    // An own command that goes through clears the line.
    {
        std::lock_guard lock(sentMutex_);
        confirm_ = true;
    }
    W().btCOLDClick();
    EXPECT_EQ(TakeSent(), Commands{"30 1 1"});
    EXPECT_EQ(W().lbStatus->text(), "");
}

TEST_F(MainWindow, ASetpointTooLongToSendIsReportedNotDropped) {
    Device().Values.TSetPointHot = 80.0f;
    Device().Values.TSetPointCold = 20.0f;
    Device().SetTMax(0, 150.0f);
    // "30 0 , " and the entry: 31 characters fit the board's buffer, 32 do not.
    const QString fits = QStringLiteral("85.5") + QString(20, u'0');
    const QString tooLong = fits + u'0';
    dialogs_->answers = {fits};
    W().btSetPointHotClick();
    EXPECT_EQ(TakeSent(), Commands{"30 0 , " + fits.toStdString()});
    EXPECT_EQ(W().lbStatus->text(), "");

    dialogs_->answers = {tooLong};
    W().btSetPointHotClick();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(dialogs_->errors.isEmpty()) << "the value is in range; the command is what does not fit";
    EXPECT_EQ(W().lbStatus->text(), "Not sent, too long (32 > 31): 30 0 , " + tooLong);
    EXPECT_EQ(MemoLines().last(), "Command not sent: 32 characters, at most 31 fit: 30 0 , " + tooLong);
}

TEST_F(MainWindow, TheDebugPageCountsTheTelemetryLinesTheParserRefused) {
    auto* label = Find<QLabel>("lbMalformed");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "malformed telemetry lines: 0");
    // Two counts, then one tick writes the label; Ctrl+Delete shows the debug tab so the label can
    // be seen.
    Device().CountMalformedTelemetryLine();
    Device().CountMalformedTelemetryLine();
    W().Timer1Timer();
    EXPECT_EQ(label->text(), "malformed telemetry lines: 2");
    PressCtrlDelete();
    W().Pager->setActivePage(W().TabDebug);
    EXPECT_TRUE(label->isVisible());
}

TEST_F(MainWindow, TheHiddenDebugLogWaitsAndTheShownOneAppendsInBatches) {
    // The line count before the hidden-page line arrives.
    const int before = W().Memo->blockCount();
    Device().QueueLine("{ while hidden }");
    W().Timer1Timer();
    EXPECT_EQ(W().Memo->blockCount(), before) << "nothing reaches a page nobody sees";

    PressCtrlDelete();
    W().Pager->setActivePage(W().TabDebug);
    ASSERT_TRUE(W().Memo->isVisible());
    EXPECT_EQ(W().Memo->toPlainText().split(u'\n').last(), "{ while hidden }") << "shown the moment the page shows";

    Device().QueueLine("{ a }");
    W().Timer1Timer();
    Device().QueueLine("{ b }");
    W().Timer1Timer();
    // Waited for because the shown log appends in batches, not within the tick.
    EXPECT_TRUE(QTest::qWaitFor([this] { return W().Memo->toPlainText().endsWith("{ a }\n{ b }"); }, 5000));
}

TEST_F(MainWindow, ReadoutsShowTheValueTableAsItIsWhenTheyAreWritten) {
    Connect();
    Device().Values.THot = 1.0f;
    // Started before the write, so that it never shows less time than has passed since.
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    Telemetry();
    EXPECT_EQ(W().T_HOT->text(), "1.00");
    Device().Values.THot = 2.0f;
    Device().ValuesUpdated.Set();
    W().Timer1Timer();
    // Runs only when the second write came within the pacing period; on a slow machine it did not,
    // and these checks are skipped.
    if (sinceWrite.elapsed() < TfrmMainTessel::kReadoutPeriodMs) {
        // Too soon after the last write: it waits its turn, and a line applied meanwhile is what
        // it shows.
        EXPECT_TRUE(W().ReadoutsPending());
        EXPECT_EQ(W().T_HOT->text(), "1.00");
        Device().Values.THot = 3.0f;
        EXPECT_TRUE(QTest::qWaitFor([this] { return !W().ReadoutsPending(); }, 5000));
        EXPECT_EQ(W().T_HOT->text(), "3.00");
    }

    // A disconnection drops a write that still waits: hidden readouts keep their texts.
    Device().Values.THot = 4.0f;
    Device().ValuesUpdated.Set();
    W().Timer1Timer();
    Device().AfterDisconnect.Set();
    W().Timer1Timer();
    EXPECT_FALSE(W().ReadoutsPending());
    EXPECT_FALSE(W().lbDeltaT_GEN->isVisible());
}

TEST_F(MainWindow, GeneratorConstantKeepsTheTextAsTyped) {
    // "050" sets N to 50 while the button keeps the text as typed.
    dialogs_->answers = {QStringLiteral("050")};
    W().VrShadowButton1Click();
    EXPECT_EQ(Device().Values.N.load(), 50);
    EXPECT_EQ(W().VrShadowButton1->text(), "N=050");
    EXPECT_EQ(dialogs_->captions.last(), "Input value");
    EXPECT_EQ(dialogs_->prompts.last(), "N =");
    EXPECT_EQ(dialogs_->initialTexts.last(), "127");

    // Zero, a non-number, a fraction and an empty entry each leave N and the caption unchanged; -7
    // is accepted below.
    for (const char* ignored : {"0", "abc", "1.5", ""}) {
        dialogs_->answers = {QString::fromLatin1(ignored)};
        W().VrShadowButton1Click();
        EXPECT_EQ(Device().Values.N.load(), 50) << ignored;
        EXPECT_EQ(W().VrShadowButton1->text(), "N=050") << ignored;
    }
    dialogs_->answers = {QStringLiteral("-7")};
    W().VrShadowButton1Click();
    EXPECT_EQ(Device().Values.N.load(), -7);
    // Changing N sends no command.
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(MainWindow, DebugPageCommands) {
    PressCtrlDelete();
    W().Pager->setActivePage(W().TabDebug);
    W().edSend->setFocus();
    QTest::keyClick(W().edSend, Qt::Key_Return);   // an empty command goes out as it is
    EXPECT_EQ(TakeSent(), Commands{""});
    W().edSend->setText(QStringLiteral("06 0 2 00 80"));
    QTest::keyClick(W().edSend, Qt::Key_Enter);
    EXPECT_EQ(TakeSent(), Commands{"06 0 2 00 80"});
    // The entry keeps its text after sending.
    EXPECT_EQ(W().edSend->text(), "06 0 2 00 80");

    // 32 characters are refused with a log line; 31 go out.
    const QString tooLong = QString(32, u'1');
    W().edSend->setText(tooLong);
    QTest::mouseClick(W().btSend, Qt::LeftButton);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(MemoLines().last().startsWith("Command not sent: 32 characters, at most 31 fit")) << MemoLines().last().toStdString();
    W().edSend->setText(QString(31, u'1'));
    QTest::mouseClick(W().btSend, Qt::LeftButton);
    EXPECT_EQ(TakeSent(), Commands{std::string(31, '1')});

    QTest::mouseClick(W().btTelemetry, Qt::LeftButton);
    W().edTelemetryPeriod->setValue(255);
    QTest::mouseClick(W().Button1, Qt::LeftButton);
    // Button1 takes the period from edTelemetryPeriod: 255 gives "02 255 0", where the default 10
    // gave "02 10 0" in an earlier test.
    EXPECT_EQ(TakeSent(), (Commands{"02 10 87FF", "02 255 0"}));
}

TEST_F(MainWindow, ServiceViewTogglesAndRestoresTheLayout) {
    Connect();
    // Every child's name with + or - for visibility, plus the window height and the tab height, so
    // that toggling back can be compared whole.
    auto snapshot = [this] {
        QStringList s;
        for (QWidget* w : W().TabGenerator->findChildren<QWidget*>()) s << w->objectName() + (w->isVisible() ? "+" : "-");
        s << QString::number(W().height()) << QString::number(W().Pager->tabHeight());
        return s;
    };
    const QStringList before = snapshot();
    // Ctrl+Delete shows the service readouts and the tab row, and the window refits to the taller
    // height.
    PressCtrlDelete();
    EXPECT_TRUE(W().V_HOT->isVisible());
    EXPECT_TRUE(W().V_COLD->isVisible());
    EXPECT_GT(W().Pager->tabHeight(), 0);
    EXPECT_EQ(W().height(), W().FittedClientHeight());
    const int localWithTabs = W().height();

    // Tab walks the shown tabs while the debug tab is shown.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_EQ(W().Pager->activePage(), W().TabDebug);
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_EQ(W().Pager->activePage(), W().TabGenerator);

    // In PC mode the fitted height still counts the tab row.
    Device().SetPCMode(1);
    W().Timer1Timer();
    // The bottom of VrBorder2 plus its left margin, plus what the local height with tabs had below
    // the mode switch after subtracting cbRMode's own left margin.
    EXPECT_EQ(W().height(),
              W().VrBorder2->y() + W().VrBorder2->height() + W().VrBorder2->x() + (localWithTabs - W().cbRMode->y() -
                                                                                   W().cbRMode->height() - W().cbRMode->x()));
    Device().SetPCMode(0);
    W().Timer1Timer();

    PressCtrlDelete();
    // The second Ctrl+Delete restores every visibility and both heights.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(W().Pager->activePage(), W().TabGenerator);

    // With the debug tab hidden, Tab is only a focus key.
    focus = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_EQ(W().Pager->activePage(), W().TabGenerator);
}

TEST_F(MainWindow, SignalsFromAnotherThreadWakeTheWindow) {
    // Raised from another thread with no Timer1Timer call; the window must wake on its own while
    // qWaitFor runs the event loop.
    std::thread reader([this] {
        Device().QueueLine("{ from the reader }");
        Device().LinkAlive.Set();
    });
    reader.join();
    EXPECT_TRUE(QTest::qWaitFor([this] { return MemoLines().last() == "{ from the reader }" && W().led2->isOn(); }, 5000));
}

TEST_F(MainWindow, CloseClearsTheSweepFlagAndStoresThePlacement) {
    // Removed first so the check sees only what the close writes.
    QFile::remove(SettingsFilePath());
    W().SetSweepRunning(1);
    W().resize(514, W().height());
    W().move(40, 50);
    W().close();
    EXPECT_EQ(W().SweepRunning(), 0);
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value("frmMainTessel/Width").toInt(), 514);
    EXPECT_TRUE(settings.contains("frmMainTessel/Left"));
    EXPECT_EQ(settings.value("frmMainTessel/State").toString(), "normal");
    EXPECT_EQ(settings.childGroups(), QStringList{"frmMainTessel"}) << "placements only";
    QFile::remove(SettingsFilePath());
    // After FormDestroy there is no session, and a tick must find that and do nothing.
    W().FormDestroy();
    EXPECT_EQ(W().Session(), nullptr);
    W().Timer1Timer();   // a tick after destruction finds no session and does nothing
}

TEST_F(MainWindow, TheReadoutsGrowWithTheWindowAndStandAsBuiltAtItsOwnSize) {
    // The design geometry is recorded at scale 1.
    const QRect digits = W().T_HOT->geometry();
    const QRect setpoint = W().lbSetPointHot->geometry();
    const double points = W().lbSetPointHot->font().pointSizeF();
    const QSize built = W().size();
    EXPECT_EQ(W().Scaler()->Scale(), 1.0);
    EXPECT_EQ(W().Scaler()->DesignGeometry(W().T_HOT), digits);

    // Doubling both sides lets the scale exceed 1.5; sizes, positions and font points follow it.
    W().resize(built.width() * 2, built.height() * 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().Scaler()->Scale() > 1.5; }, 5000)) << W().Scaler()->Scale();
    const double scale = W().Scaler()->Scale();
    EXPECT_NEAR(W().T_HOT->width(), digits.width() * scale, 1.0);
    EXPECT_NEAR(W().T_HOT->height(), digits.height() * scale, 1.0);
    EXPECT_NEAR(W().lbSetPointHot->x(), setpoint.x() * scale, 1.0);
    EXPECT_NEAR(W().lbSetPointHot->font().pointSizeF(), points * scale, 0.01);
    if (const char* shots = std::getenv("KELVARA_SCREENSHOT_DIR"))
        W().grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/main-enlarged.png"));

    // Wider alone is not taller: the height holds the factor back, nothing is cut off below.
    W().resize(built.width() * 2, built.height());
    // Only the width doubled, so the height keeps the factor at 1 and every geometry returns to
    // its design values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().Scaler()->Scale() == 1.0; }, 5000)) << W().Scaler()->Scale();
    EXPECT_EQ(W().T_HOT->geometry(), digits);
    EXPECT_EQ(W().lbSetPointHot->font().pointSizeF(), points);
}

TEST(LedWidgets, CheckLedChangeFiresForProgramChangesToo) {
    CheckLed led;
    int changes = 0;
    QObject::connect(&led, &CheckLed::toggled, [&changes] { ++changes; });
    // The repeated setChecked(true) is no change, so two toggles fire, not three.
    led.setChecked(true);
    led.setChecked(true);
    led.setChecked(false);
    EXPECT_EQ(changes, 2);
}

TEST(LedWidgets, HideableTabsKeepTheActivePage) {
    HideableTabs tabs;
    QWidget a, b;
    tabs.addPage(&a, "A");
    tabs.addPage(&b, "B");
    tabs.setActivePage(&b);
    // Hiding both tabs keeps b active, leaves no tab row, and b is the only page to go to; once a
    // shows again it is next.
    tabs.setTabShown(0, false);
    tabs.setTabShown(1, false);
    EXPECT_EQ(tabs.activePage(), &b);
    EXPECT_EQ(tabs.tabHeight(), 0);
    EXPECT_EQ(tabs.nextShownPage(), &b);
    tabs.setTabShown(0, true);
    EXPECT_EQ(tabs.activePage(), &b);
    EXPECT_EQ(tabs.nextShownPage(), &a);
}

}  // namespace
