// The whole window against the simulated board on a real pseudo-terminal, with the board's echo
// switched off: every start-up command runs into its time-out. The GUI thread must keep serving
// its events all the while; a probe timer measures how late it gets to run. The figure printed is
// the one docs/PERFORMANCE.md holds against its 100 ms target; the test fails only where the
// thread was blocked (a GUI thread waiting in SendCommand is 2000 ms late per command), since one
// descheduling on a loaded machine can cost more than 100 ms.
#include "WindowOnSimulator.h"   // first: the device headers use the word "signals"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <string>

namespace {

constexpr int kProbeMs = 10;
constexpr qint64 kBlockedMs = 1000;

TEST(SilentBoard, TheEventLoopNeverWaitsForTheStartupSequence) {
    km7240sim::SimulatorOptions options = WindowOnSimulator::QuietBoard();
    options.faults.noEcho = true;
    WindowOnSimulator bench(options);
    std::string error;
    ASSERT_TRUE(bench.Start(&error)) << error;
    TfrmMainTessel* window = &bench.Window();

    // The connection queues the seven start-up commands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->CommandsInFlight() > 0; }, 20000)) << "never connected";

    qint64 worstLateMs = 0;
    int probes = 0;
    QElapsedTimer sinceLast;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worstLateMs = std::max(worstLateMs, sinceLast.restart() - kProbeMs);
        ++probes;
    });
    QElapsedTimer sequence;
    sequence.start();
    sinceLast.start();
    probe.start();
    // Seven commands of up to 2 s each; a little more on a busy machine.
    const bool done = QTest::qWaitFor([&] { return window->CommandsInFlight() == 0; }, 40000);
    probe.stop();
    std::cout << "start-up sequence against a silent board: " << sequence.elapsed() << " ms, " << probes
              << " probes, event loop at most " << worstLateMs << " ms late\n";
    ASSERT_TRUE(done) << "the start-up sequence did not finish";
    EXPECT_GT(sequence.elapsed(), 2000) << "the board was meant to stay silent";
    EXPECT_LE(worstLateMs, kBlockedMs);

    // Each command came back to the window unconfirmed, in order.
    window->FlushDebugLog();
    const QString log = window->Memo->toPlainText();
    qsizetype from = 0;
    for (const char* command : {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff"}) {
        const qsizetype at = log.indexOf(QStringLiteral("Command not confirmed by the board: ") + QLatin1String(command), from);
        EXPECT_GE(at, 0) << command;
        from = std::max(from, at);
    }
}

}  // namespace
