// The whole window against the simulated board on a real pseudo-terminal: what the operator sees
// when the board would refuse a setpoint. The dialog's range is the board's own ("08 1" answers
// 5 to 80 for COLD), a decimal comma is taken, and a command the board refuses all the same (typed
// on the debug page) is named with its reason on the status line.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "Simulator.h"
#include "link/SystemDriver.h"
#include "ui/LocaleFormat.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/ShadowButton.h"

namespace {

class AnsweringDialogs : public OperatorDialogs {
public:
    std::deque<QString> answers;
    QStringList errors;
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override {
        if (answers.empty()) return std::nullopt;
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString&) override {}
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

TEST(BoardRefusal, TheOperatorSeesTheBoardsLimitsAndItsRefusal) {
    char pattern[] = "/tmp/kelvara-refusal-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    std::filesystem::create_directories(directory + "/sys");

    km7240sim::SimulatorOptions options;
    options.portsDirectory = directory + "/ports";
    options.noise = 0;
    km7240sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Start(&error)) << error;

    kelvara::SystemDriverOptions driver;
    driver.sysfsRoot = directory + "/sys";   // no real USB device may answer instead
    driver.portsDirectory = options.portsDirectory;
    driver.directUsb = false;
    auto window = std::make_unique<TfrmMainTessel>(
        [driver] { return std::make_unique<TTesselDevice>(kelvara::MakeSystemDriver(driver)); });
    auto dialogs = std::make_unique<AnsweringDialogs>();
    AnsweringDialogs& asked = *dialogs;
    window->SetDialogs(std::move(dialogs));
    window->SetLocaleFormat(BuildFormatSettings("en_US"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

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

    window.reset();
    simulator.Stop();
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
}

}  // namespace
