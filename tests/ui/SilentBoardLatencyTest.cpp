// The whole window against the simulated board on a real pseudo-terminal, with the board's echo
// switched off: every start-up command runs into its time-out. The GUI thread must keep serving
// its events all the while; a probe timer measures how late it gets to run. The figure printed is
// the one docs/PERFORMANCE.md holds against its 100 ms target; the test fails only where the
// thread was blocked (a GUI thread waiting in SendCommand is 2000 ms late per command), since one
// descheduling on a loaded machine can cost more than 100 ms.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Simulator.h"
#include "link/SystemDriver.h"
#include "ui/uMainTessel.h"

namespace {

constexpr int kProbeMs = 10;
constexpr qint64 kBlockedMs = 1000;

TEST(SilentBoard, TheEventLoopNeverWaitsForTheStartupSequence) {
    char pattern[] = "/tmp/kelvara-silent-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    std::filesystem::create_directories(directory + "/sys");

    km7240sim::SimulatorOptions options;
    options.portsDirectory = directory + "/ports";
    options.noise = 0;
    options.faults.noEcho = true;
    km7240sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Start(&error)) << error;

    kelvara::SystemDriverOptions driver;
    driver.sysfsRoot = directory + "/sys";   // no real USB device may answer instead
    driver.portsDirectory = options.portsDirectory;
    driver.directUsb = false;
    auto window = std::make_unique<TfrmMainTessel>(
        [driver] { return std::make_unique<TTesselDevice>(kelvara::MakeSystemDriver(driver)); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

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

    window.reset();
    simulator.Stop();
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
}

}  // namespace
