// Help for the operator: the guide is the README's operator sections; the main actions have their
// keys, which press the window's own buttons only when those could be pressed; every number
// entry tells its unit and range.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QSlider>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QStringList>
#include <QTextBrowser>
#include <memory>

#include "measure/ResultExport.h"
#include "measure/SessionFiles.h"
#include "ui/help/HelpWindow.h"
#include "ui/history/HistoryWindow.h"
#include "ui/help/OperatorGuide.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/ShadowButton.h"
#include "support/FakeUsbSerialDriver.h"

namespace {

// Notes the warnings; nothing else is asked in these tests.
class Warnings : public OperatorDialogs {
public:
    QStringList shown;
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString&) override {}
    void ShowWarning(QWidget*, const QString& text) override { shown << text; }
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// A window whose device has nothing to open.
std::unique_ptr<TfrmMainTessel> Window() {
    auto driver = std::make_shared<kelvara::test::FakeUsbSerialDriver>();
    return std::make_unique<TfrmMainTessel>([driver] {
        auto device = std::make_unique<TTesselDevice>(driver);
        device->SetFTDI_Descriptor("");
        return device;
    });
}

TEST(OperatorGuide, KeepsTheOperatorsSectionsWithoutPicturesOrInstalling) {
    const std::string readme =
        "# Kelvara\nintro\n## Install\napt install kelvara\n## Use with a real bench\nplug it in\n"
        "![the window](docs/window.png)\n### Permissions\nudev\n```\n## not a title\n```\n"
        "## How the code is laid out\nsrc/\n## Remote access\nSCPI\n## More\nlinks\n";
    EXPECT_EQ(kelvara::ui::OperatorGuide(readme),
              "## Use with a real bench\nplug it in\n### Permissions\nudev\n```\n## not a title\n```\n"
              "## Remote access\nSCPI\n");
    // The program's own copy is the README's.
    const std::string guide = kelvara::ui::OperatorGuideText();
    EXPECT_NE(guide.find("## Remote access"), std::string::npos);
    EXPECT_EQ(guide.find("## Install"), std::string::npos);
}

TEST(MainWindowKeys, TheKeysPressTheWindowsButtonsAndTheGuideOpens) {
    auto made = Window();
    TfrmMainTessel& window = *made;
    auto owned = std::make_unique<Warnings>();
    Warnings* warnings = owned.get();
    window.SetDialogs(std::move(owned));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto action = [&](const char* name) { return window.findChild<QAction*>(QLatin1String(name)); };
    ASSERT_TRUE(action("acGo") && action("acStop") && action("acAddToLog") && action("acGuide"));
    EXPECT_EQ(action("acGo")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(action("acStop")->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(action("acAddToLog")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

    // GO is on the sweep panel, which shows only in PC mode: hidden, F5 does nothing.
    int goClicks = 0;
    QObject::connect(window.btVAX, &QPushButton::clicked, [&] { ++goClicks; });
    ASSERT_FALSE(window.btVAX->isVisible());
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(goClicks, 0);
    // Esc while the button says GO does nothing either (it would start a sweep).
    window.btVAX->setVisible(true);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(goClicks, 0);

    // Ctrl+L presses Add to Log, which says there is no board.
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(warnings->shown, QStringList{QStringLiteral("Device not found!")});

    QTest::keyClick(&window, Qt::Key_F1);
    auto* guide = window.findChild<QTextBrowser*>(QStringLiteral("tbGuide"));
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->toPlainText().contains(QStringLiteral("Remote access")));
}

// Ctrl+H opens the History window over the user's data folder, and its runs reach this window's chart.
TEST(MainWindowKeys, HistoryOpensWithTheSessionFoldersAndDrawsInTheChartWindow) {
    kelvara::measure::SweepRun run;
    run.hotSetC = 80;
    run.coldSetC = 20;
    for (int i = 0; i < 4; ++i) {
        kelvara::measure::SweepPoint p;
        p.index = i;
        p.values.THot = 80;
        p.values.TCold = 20;
        p.values.UGen = static_cast<float>(3.0 - 0.5 * i);
        p.values.IGen = static_cast<float>(0.25 * i);
        run.points.push_back(p);
    }
    const std::string folder = (kelvara::measure::SessionsRoot() / "2026-12-14_09-00-00").string();
    ASSERT_EQ(kelvara::measure::ExportSession(folder, {{run, kelvara::measure::AnalyzeRun(run)}}), "");

    auto made = Window();
    TfrmMainTessel& window = *made;
    TfrmChart chart;
    window.SetChart(&chart);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    auto* history = window.findChild<kelvara::ui::HistoryWindow*>(QStringLiteral("frmHistory"));
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    int row = -1;
    for (std::size_t i = 0; i < history->Rows().size(); ++i)
        if (history->Rows()[i].folder == folder) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << history->lbHistoryStatus->text().toStdString();
    history->tbHistory->selectRow(row);
    EXPECT_TRUE(history->ShowSelectedInChart());
    ASSERT_EQ(chart.Runs().size(), 1u);
    EXPECT_TRUE(chart.isVisible());
}

TEST(MainWindowTips, EveryNumberEntryTellsItsUnitAndRange) {
    auto owned = Window();
    TfrmMainTessel& window = *owned;
    int checked = 0;
    for (QSpinBox* box : window.findChildren<QSpinBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(box->toolTip().contains(QStringLiteral("%1 to %2").arg(box->minimum()).arg(box->maximum())))
            << box->toolTip().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 4) << "the window's spin boxes were not found";
    auto* slider = window.findChild<QSlider*>(QStringLiteral("RSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->toolTip().contains(QStringLiteral("0 to 255")));
    // A tooltip the window gave already stays.
    EXPECT_TRUE(window.edMaxWait->toolTip().startsWith(QStringLiteral("longest wait for steady state")));
}

}  // namespace
