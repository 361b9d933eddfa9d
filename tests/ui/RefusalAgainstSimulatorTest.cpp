// The whole window against the simulated board on a real pseudo-terminal: what the operator sees
// when the board would refuse a setpoint. The dialog's range is the board's own ("08 1" answers
// 5 to 80 for COLD), a decimal comma is taken, and a command the board refuses all the same (typed
// on the debug page) is named with its reason on the status line.
#include "WindowOnSimulator.h"   // first: the device headers use the word "signals"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "ui/LocaleFormat.h"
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
    auto dialogs = std::make_unique<AnsweringDialogs>();
    AnsweringDialogs& asked = *dialogs;
    WindowOnSimulator bench;
    std::string error;
    ASSERT_TRUE(bench.Start(&error, [&](TfrmMainTessel& w) {
        w.SetDialogs(std::move(dialogs));
        w.SetLocaleFormat(BuildFormatSettings("en_US"));
    })) << error;
    TfrmMainTessel* window = &bench.Window();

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
    bench.Screenshot("refusal-main");
}

}  // namespace
