// The volt-ampere sweep on the real windows over the scripted board, with a short "second".
#include "RecordingFixture.h"

#include <gmock/gmock.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QCheckBox>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>

#include "measure/CsvFiles.h"
#include "ui/recording/RunsPanel.h"
#include "ui/recording/SweepTiming.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;
using recording::VoltAmpPoint;

const std::string kLoadOff = "06 0 2 20 00";

class Sweep : public RecordingWindows {
protected:
    void SetUp() override {
        RecordingWindows::SetUp();
        recording::SetSweepSecond(20ms);
        WaitUntilConnected();
    }
    void TearDown() override {
        recording::SetSweepSecond(1000ms);
        RecordingWindows::TearDown();
    }

    // Runs `action` once, from inside the sweep's wait, when `when` first holds.
    void DuringTheSweep(std::function<bool()> when, std::function<void()> action) {
        auto* watch = new QTimer(main.get());
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, when, action] {
            if (!when()) return;
            watch->stop();
            action();
        });
        watch->start();
    }

    // Starts a sweep and processes events until it has ended: the sweep runs on an engine thread
    // and hands its end back to the window's thread.
    void RunSweep() {
        main->btVAX->click();
        // The click has returned while the run goes on: the window is never blocked by it.
        ASSERT_EQ(main->btVAX->text(), QStringLiteral("STOP"));
        ASSERT_NE(main->SweepRunning(), 0);
        ASSERT_TRUE(ProcessEventsUntil([this] { return main->SweepRunning() == 0 && !chart->SweepLock(); }, 60000))
            << "the sweep did not end";
    }

    // The idle state every run ends in.
    void ExpectRestored() {
        EXPECT_EQ(main->SweepRunning(), 0);
        EXPECT_EQ(main->btVAX->text(), QStringLiteral("GO"));
        EXPECT_TRUE(main->RSlider->isEnabled());
        EXPECT_EQ(main->RSlider->value(), 0);
        EXPECT_FALSE(chart->SweepLock());
        EXPECT_TRUE(chart->HTMLabel1->text().isEmpty());
        EXPECT_FALSE(chart->cbSource->isEnabled()) << "the source list stays locked until Clear";
    }
};

TEST_F(Sweep, TenPointsStepTheLoadToFullScaleAndPlotEachReading) {
    main->Session()->Device().Values.UGen = 1.5f;
    main->Session()->Device().Values.IGen = 0.25f;
    // The countdown of every step, as the operator sees it.
    QStringList texts;
    QObject::connect(main.get(), &TfrmMainTessel::SweepStatusShown, [&](const QString& text) {
        EXPECT_EQ(chart->HTMLabel1->text(), text);
        texts.append(text);
    });

    RunSweep();

    EXPECT_EQ(CommandsStartingWith("16 0").size(), 1u);
    EXPECT_EQ(CommandsStartingWith("06 "),
              (std::vector<std::string>{kLoadOff, "06 0 2 00 1C", "06 0 2 00 38", "06 0 2 00 55", "06 0 2 00 71",
                                        "06 0 2 00 8D", "06 0 2 00 AA", "06 0 2 00 C6", "06 0 2 00 E2",
                                        "06 0 2 00 FF", kLoadOff}));
    EXPECT_EQ(chart->Points(), std::vector<VoltAmpPoint>(10, VoltAmpPoint{1.5, 250.0}));
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram GEN"));
    EXPECT_TRUE(chart->isVisible());
    EXPECT_TRUE(chart->btAddPoint->isEnabled());
    ExpectRestored();
    // Each step counts down from 2; how many of the values 1 and 0 a step shows depends on how
    // the passes fall on the whole seconds, but the count never goes up within a step.
    int step = -1;
    int last = -1;
    for (const QString& text : texts) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^<P align=\"right\">point (\\d+) wait for <b>(\\d+)</b> sec </P>$")).match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const int point = m.captured(1).toInt();
        const int left = m.captured(2).toInt();
        if (point != step) {
            EXPECT_EQ(point, step + 1) << text.toStdString();
            EXPECT_EQ(left, 2) << text.toStdString();
            step = point;
        } else {
            EXPECT_LT(left, last) << text.toStdString();
            EXPECT_GE(left, 0) << text.toStdString();
        }
        last = left;
    }
    EXPECT_EQ(step, 9);
}

TEST_F(Sweep, LoadSourceTwoPoints) {
    main->rbLoad->setChecked(true);
    main->edPointsCount->setValue(2);
    main->Session()->Device().Values.UGen = 9.0f;
    main->Session()->Device().Values.IGen = 9.0f;
    main->Session()->Device().Values.ULoad = 0.75f;
    main->Session()->Device().Values.ILoad = 0.125f;

    RunSweep();

    EXPECT_EQ(CommandsStartingWith("06 "), (std::vector<std::string>{kLoadOff, "06 0 2 00 FF", kLoadOff}));
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Volt-Amps Diagram LOAD"));
    EXPECT_EQ(chart->cbSource->currentIndex(), 1);
    EXPECT_EQ(chart->Points(), std::vector<VoltAmpPoint>(2, VoltAmpPoint{0.75, 125.0}));
    ExpectRestored();
}

TEST_F(Sweep, StoppedDuringAWaitTakesNoPointForThatStepAndTakesTheLoadOff) {
    struct Case {
        const char* how;
        std::function<void(TfrmMainTessel&, TfrmChart&)> stop;
        int loadOffAtTheEnd;   // the chart window takes the load off itself as well
    };
    const std::vector<Case> cases = {
        {"second click", [](TfrmMainTessel& m, TfrmChart&) { m.btVAX->click(); }, 1},
        {"chart window closed", [](TfrmMainTessel&, TfrmChart& c) { c.close(); }, 2},
        {"main window closed", [](TfrmMainTessel& m, TfrmChart&) { m.close(); }, 1},
    };
    // The stop must come while step 3 waits: three "seconds" of 150 ms leave the window's thread
    // room for a stall between the third point and the stop.
    recording::SetSweepSecond(150ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        commandsBefore = board->Protocol().Commands().size();
        main->Session()->Device().Values.UGen = 1.0f;
        main->Session()->Device().Values.IGen = 0.5f;
        // Step 3 is waiting once three points are plotted.
        DuringTheSweep([this] { return chart->SeriesT1->count() == 3; }, [this, &c] { c.stop(*main, *chart); });

        RunSweep();

        EXPECT_EQ(chart->SeriesT1->count(), 3);
        if (std::string(c.how) == "second click") {
            ASSERT_TRUE(ProcessEventsUntil([this] { return chart->pnRuns->Model()->rowCount() > 0; }, 10000));
            const auto& row = chart->pnRuns->Model()->Row(chart->pnRuns->Model()->rowCount() - 1);
            EXPECT_THAT(row.front().text, ::testing::EndsWith(" (stopped at 3 of 10 points)"));
            EXPECT_THAT(row.back().text, ::testing::StartsWith("incomplete"));
        }
        std::vector<std::string> expected = {kLoadOff, "06 0 2 00 1C", "06 0 2 00 38", "06 0 2 00 55"};
        expected.insert(expected.end(), c.loadOffAtTheEnd, kLoadOff);
        EXPECT_EQ(CommandsStartingWith("06 "), expected);
        ExpectRestored();
        chart->btClear->click();
        main->show();
    }
}

TEST_F(Sweep, ClosingTheWindowDuringASweepKeepsItOpenUntilTheLoadIsOffThenClosesItself) {
    recording::SetSweepSecond(150ms);
    main->Session()->Device().Values.UGen = 1.0f;
    main->Session()->Device().Values.IGen = 0.5f;
    main->show();
    bool closeAsked = false, stayedOpen = false;
    QString statusWhileClosing;
    DuringTheSweep([this] { return chart->SeriesT1->count() == 2; }, [&] {
        main->close();   // returns at once: the restore runs on the engine's thread
        closeAsked = true;
        stayedOpen = main->isVisible() && main->Closing();
        statusWhileClosing = main->lbStatus->text();
    });
    main->btVAX->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return closeAsked && !main->isVisible(); }, 60000)) << "the window never closed";
    // The moment it closed, the run had ended and the board had taken the load-off.
    std::vector<std::string> loads;
    for (const std::string& c : board->Protocol().Commands())
        if (c.rfind("06 ", 0) == 0) loads.push_back(c);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back(), kLoadOff);
    EXPECT_TRUE(stayedOpen) << "the window closed before the bench was put back";
    EXPECT_THAT(statusWhileClosing.toStdString(), ::testing::HasSubstr("putting the bench back"));
    EXPECT_FALSE(chart->SweepLock());
    EXPECT_FALSE(main->Closing());
    EXPECT_TRUE(main->lbStatus->text().isEmpty());
}

TEST_F(Sweep, SteadyStateGateIsOffByDefaultAndShowsTheRatesWhileItWaits) {
    EXPECT_FALSE(main->cbSteadyState->isChecked());
    EXPECT_EQ(main->edMaxWait->value(), 60);
    main->edPointsCount->setValue(2);
    main->cbSteadyState->setChecked(true);
    // The values below never change, but no telemetry line confirms them, so the gate gives up
    // after its maximum wait and the points are still taken.
    main->edMaxWait->setValue(1);
    main->Session()->Device().Values.UGen = 1.5f;
    main->Session()->Device().Values.IGen = 0.25f;
    QStringList texts;
    QObject::connect(main.get(), &TfrmMainTessel::SweepStatusShown, [&](const QString& text) { texts.append(text); });

    RunSweep();

    EXPECT_EQ(CommandsStartingWith("06 "), (std::vector<std::string>{kLoadOff, "06 0 2 00 FF", kLoadOff}));
    EXPECT_EQ(chart->Points(), std::vector<VoltAmpPoint>(2, VoltAmpPoint{1.5, 250.0}));
    const QRegularExpression drift(QStringLiteral("^<P align=\"right\">point [01] steady\\? <b>dT [-+][0-9.]+ K/min, U [-+][0-9.]+ %/min</b></P>$"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return drift.match(t).hasMatch(); }))
        << texts.join(QLatin1Char('\n')).toStdString();
    ExpectRestored();
}

TEST_F(Sweep, PointCountRaisedDuringTheRunAddsStepsWithTheFirstStepSize) {
    // The new count must come before the second step has waited out its three "seconds".
    recording::SetSweepSecond(150ms);
    main->edPointsCount->setValue(2);
    DuringTheSweep([this] { return !chart->HTMLabel1->text().isEmpty(); }, [this] { main->edPointsCount->setValue(3); });

    RunSweep();

    // Step 2 of a two-point plan: 2 x 255 keeps its low 8 bits.
    EXPECT_EQ(CommandsStartingWith("06 "), (std::vector<std::string>{kLoadOff, "06 0 2 00 FF", "06 0 2 00 FE", kLoadOff}));
    EXPECT_EQ(chart->SeriesT1->count(), 3);
    ExpectRestored();
}

TEST_F(Sweep, APointCountBelowTwoIsRefusedAndTheControlsAreRestored) {
    main->edPointsCount->setMinimum(0);
    main->edPointsCount->setValue(1);
    RunSweep();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_EQ(chart->SeriesT1->count(), 0);
    EXPECT_EQ(CommandsStartingWith("06 "), (std::vector<std::string>{kLoadOff}));
    ExpectRestored();
}

TEST_F(Sweep, ANewSweepStartsAFreshDiagram) {
    main->edPointsCount->setValue(2);
    RunSweep();
    ASSERT_EQ(chart->SeriesT1->count(), 2);
    chart->Series1->append(1, 1);
    RunSweep();
    EXPECT_EQ(chart->SeriesT1->count(), 2);
    EXPECT_EQ(chart->Series1->count(), 0);
}

// Each run from the window is on disk as it is taken, in a session folder of its own that the
// runs panel shows; the file is read while the run goes on, when the chart has three points.
TEST_F(Sweep, EachRunIsWrittenToASessionFolderOfItsOwnAsItIsTaken) {
    main->Session()->Device().Values.UGen = 1.5f;
    main->Session()->Device().Values.IGen = 0.25f;
    main->edPointsCount->setValue(4);
    const QDir sessions(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/kelvara/sessions"));
    auto rowsOf = [](const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return QStringList();
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    };
    const QStringList before = sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList midRun;
    DuringTheSweep([this] { return chart->Points().size() >= 3; },
                   [&] {
                       const QStringList now = sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                       if (now.size() == before.size() + 1) midRun = rowsOf(sessions.filePath(now.last()) + QStringLiteral("/points.csv"));
                   });
    RunSweep();
    RunSweep();

    QStringList folders = sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& old : before) folders.removeAll(old);
    ASSERT_EQ(folders.size(), 2) << folders.join(' ').toStdString();
    EXPECT_GE(midRun.size(), 1 + 3) << "the points shown were not yet in the file";
    for (const QString& name : folders) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = sessions.filePath(name);
        const QStringList points = rowsOf(folder + QStringLiteral("/points.csv"));
        ASSERT_EQ(points.size(), 1 + 4);
        EXPECT_EQ(points[0].toStdString(), measure::PointsCsvHeader());
        EXPECT_TRUE(points[4].startsWith(QStringLiteral("1,4,255,")));
        EXPECT_EQ(rowsOf(folder + QStringLiteral("/results.csv")).size(), 2);
    }
    EXPECT_TRUE(chart->pnRuns->SessionFolderLabel()->text().contains(sessions.filePath(folders.last())))
        << chart->pnRuns->SessionFolderLabel()->text().toStdString();
}

}  // namespace
}  // namespace kelvara::test
