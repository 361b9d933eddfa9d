// The whole window against the simulated board on a real pseudo-terminal: what the operator sees
// when the board would refuse a setpoint. The dialog's range is the board's own ("08 1" answers
// 5 to 80 for COLD), a decimal comma is taken, and a command the board refuses all the same (typed
// on the debug page) is named with its reason on the status line.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstdlib>

#include "WindowOnSimulator.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/ShadowButton.h"

namespace {

TEST(BoardRefusal, TheOperatorSeesTheBoardsLimitsAndItsRefusal) {
    kelvara::test::WindowOnSimulator bench;
    std::string error;
    ASSERT_TRUE(bench.Open(&error)) << error;
    TfrmMainTessel* window = bench.window.get();
    kelvara::test::AnsweringDialogs& asked = *bench.dialogs;

    // Connected, telemetry flowing and the COLD limits told.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->btSetPointCold->isEnabled() && window->Session()->Limits().coldMax == 80.0f; }, 20000))
        << "no telemetry or no limits from the board";

    asked.answers = {QStringLiteral("95")};
    window->btSetPointColdClick();
    EXPECT_EQ(asked.errors, QStringList{"this value must be between 5.00 and 80.00"});

    asked.answers = {QStringLiteral("15,5")};
    window->btSetPointColdClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Session()->Values().TSetPointCold == 15.5f; }, 10000))
        << "the decimal comma did not reach the board";

    window->edSend->setText(QStringLiteral("30 1 , 95"));
    window->btSendClick();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->lbStatus->text() == QStringLiteral("The board refused \"30 1 , 95\": access denied"); },
        10000))
        << window->lbStatus->text().toStdString();
    EXPECT_EQ(window->Session()->Values().TSetPointCold, 15.5f);
    // For a look at the window as the operator sees it (run under Xvfb with QT_QPA_PLATFORM=xcb).
    if (const char* shots = std::getenv("KELVARA_SCREENSHOT_DIR"))
        window->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/refusal-main.png"));
}

}  // namespace
