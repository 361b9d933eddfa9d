// The whole window against the simulated board on a real pseudo-terminal: what the operator sees
// while the board is missing (at start and after an unplug) and when it comes back, and the
// question before closing cuts a recording short.
#include "WindowOnSimulator.h"   // first: the device headers use the word "signals"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "measure/ContinuousRecorder.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedMatrix.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/UserLed.h"

namespace {

constexpr int kLinkMs = 20000;   // a connection (or its loss) on a busy machine

class AskingDialogs : public OperatorDialogs {
public:
    bool answer = false;
    QStringList asked;
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString&) override {}
    void ShowWarning(QWidget*, const QString&) override {}
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    bool AskYesNo(QWidget*, const QString&, const QString& text) override {
        asked << text;
        return answer;
    }
};

// The controls that talk to the board, all usable or all not.
void ExpectBoardControls(TfrmMainTessel& w, bool enabled, const char* when) {
    for (QWidget* c : std::initializer_list<QWidget*>{w.btSetPointHot, w.btSetPointCold, w.btHOT, w.btCOLD, w.cbRMode,
                                                      w.cbCurrentLevel, w.RSlider, w.btVAX})
        EXPECT_EQ(c->isEnabled(), enabled) << c->objectName().toStdString() << " " << when;
}

// Connected and the first telemetry shown. A line can come in before the connection's own event
// is served (the reader starts first): that moment is not yet "live".
bool Live(TfrmMainTessel& w) { return w.BoardPresent() && w.btSetPointCold->isEnabled() && !w.T_HOT->text().isEmpty(); }

TEST(BoardPresence, SearchingWhileTheBoardIsMissingAndEverythingBackWhenItReturns) {
    km7240sim::SimulatorOptions options = WindowOnSimulator::QuietBoard();
    options.runRegulators = true;
    WindowOnSimulator bench(options);
    bench.boardAtStart = false;
    std::string error;
    ASSERT_TRUE(bench.Start(&error)) << error;
    TfrmMainTessel& w = bench.Window();

    EXPECT_TRUE(w.lbSearching->isVisible());
    EXPECT_EQ(w.lbSearching->text(), QStringLiteral("Searching for KM7240 A\u2026"));
    ExpectBoardControls(w, false, "before the board appeared");
    bench.Screenshot("main-searching");

    ASSERT_TRUE(bench.Board().Replug(&error)) << error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live(w); }, kLinkMs)) << "the board never came up";
    EXPECT_FALSE(w.lbSearching->isVisible());
    ExpectBoardControls(w, true, "connected");
    EXPECT_TRUE(w.ledRunHot->isOn() && w.ledRunCold->isOn()) << "both regulators run";

    ASSERT_TRUE(bench.Board().Unplug());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.lbSearching->isVisible(); }, kLinkMs)) << "the unplug went unseen";
    ExpectBoardControls(w, false, "after the unplug");
    EXPECT_FALSE(w.ledRunHot->isOn() || w.ledRunCold->isOn()) << "a lamp of the lost link stayed lit";
    EXPECT_FALSE(w.T_HOT->isVisible());
    // Emptied, not only hidden: shown again at the next connection before its first telemetry,
    // they would pass the old figures off as live.
    EXPECT_EQ(w.T_HOT->text(), QString());
    EXPECT_EQ(w.lbSetPointCold->text(), QString());

    ASSERT_TRUE(bench.Board().Replug(&error)) << error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live(w); }, kLinkMs)) << "the board never came back";
    EXPECT_FALSE(w.lbSearching->isVisible());
    ExpectBoardControls(w, true, "after the replug");
}

TEST(BoardPresence, ClosingDuringARecordingAsksAndNoKeepsItRunning) {
    auto dialogs = std::make_unique<AskingDialogs>();
    AskingDialogs& asked = *dialogs;
    QTemporaryDir folder;
    WindowOnSimulator bench;
    std::string error;
    ASSERT_TRUE(bench.Start(&error, [&](TfrmMainTessel& w) {
        w.SetDialogs(std::move(dialogs));
        w.SetRecordingFolder(folder.path());
    })) << error;
    TfrmMainTessel& w = bench.Window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Live(w); }, kLinkMs));

    w.btRecordClick();
    ASSERT_TRUE(w.Recorder()->Status().recording);
    const std::string path = w.Recorder()->Status().path;
    const QString file = QString::fromStdString(path).section(u'/', -1);
    EXPECT_TRUE(w.ledRecording->isOn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.lbRecording->text().startsWith(file) && !w.lbRecording->text().endsWith(" 0 rows"); }, 10000))
        << w.lbRecording->text().toStdString();
    EXPECT_FALSE(w.close());
    ASSERT_EQ(asked.asked.size(), 1);
    EXPECT_TRUE(asked.asked[0].contains(file)) << asked.asked[0].toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Recorder()->Status().recording) << "\"No\" stopped the recording";

    // Once the recording is on disk and stopped, closing goes on without a question.
    w.btRecordClick();
    ASSERT_FALSE(w.Recorder()->Status().recording);
    EXPECT_FALSE(w.ledRecording->isOn());
    asked.asked.clear();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(asked.asked.isEmpty());
}

}  // namespace
