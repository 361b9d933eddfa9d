// The before-state marker in the window: a marker an earlier run left on this board is shown with
// the offer to put the bench back, and the window's own sweep keeps one while it drives the load.
#include "RecordingFixture.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>

#include "measure/BenchMarker.h"
#include "platform/DiagLog.h"
#include "ui/recording/SweepTiming.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kBoard = "FT000001";   // the fake driver's serial number

class LeftoverMarker : public RecordingWindows {
protected:
    void BeforeTheWindows() override {
        DiagLog::SetDirectory(folder.filePath(QStringLiteral("state")).toStdString());
        path = measure::BenchMarkerPath(kBoard);
        ASSERT_FALSE(path.empty());
    }
    void TearDown() override {
        RecordingWindows::TearDown();
        DiagLog::SetDirectory({});
    }
    // A campaign of another program that was killed with HOT at 80 °C and the load on.
    void LeaveAKilledCampaignsMarker() {
        measure::BenchMarker m;
        m.program = "kelvara-cli campaign (process 4242)";
        m.started = "2026-12-17T03:00:00Z";
        m.board = kBoard;
        m.before = {60.5f, 20.0f, true, false};
        m.control = "local";
        m.restore = measure::FullRestoreCommands(m.before, true, m.control);
        std::string error;
        ASSERT_TRUE(measure::WriteBenchMarker(path, m, &error)) << error;
        restore = m.restore;
    }
    bool Contains(const std::vector<std::string>& commands, const std::string& c) const {
        return std::find(commands.begin(), commands.end(), c) != commands.end();
    }

    std::string path;
    std::vector<std::string> restore;
};

TEST_F(LeftoverMarker, AtConnectionTheWindowWarnsAndRestoresOnlyWhenTheOperatorSaysSo) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "Restore" : "Leave it");
        LeaveAKilledCampaignsMarker();
        dialogs->restore = answer;
        dialogs->restoreOffers.clear();
        // A replug is a new connection: the window looks for a marker each time.
        board->Driver()->Unplug();
        ASSERT_TRUE(ProcessEventsUntil([this] { return !main->Session()->Connected(); }));
        board->Driver()->Plug();
        WaitUntilConnected();
        ASSERT_TRUE(ProcessEventsUntil([this] { return !dialogs->restoreOffers.empty(); })) << "no offer";
        ASSERT_EQ(dialogs->restoreOffers.size(), 1u);
        const std::string offer = dialogs->restoreOffers[0].toStdString();
        EXPECT_THAT(offer, HasSubstr("kelvara-cli campaign (process 4242)"));
        EXPECT_THAT(offer, HasSubstr("HOT setpoint 60.5 C, regulator running"));
        for (const std::string& c : restore) EXPECT_THAT(offer, HasSubstr("\"" + c + "\""));

        if (answer) {
            // Sent in the marker's order through the session, and the marker goes once the board took them.
            ASSERT_TRUE(ProcessEventsUntil([this] { return !std::filesystem::exists(path); }));
            // (The board's switch to local control is then followed by the window as always.)
            WaitUntilQuiet();
            const std::vector<std::string> sent = board->Protocol().Commands();
            EXPECT_NE(std::search(sent.begin(), sent.end(), restore.begin(), restore.end()), sent.end())
                << "the restore was not sent whole and in order";
        } else {
            WaitUntilQuiet();
            EXPECT_FALSE(Contains(board->Protocol().Commands(), restore[1])) << "the HOT setpoint was sent without being asked";
            EXPECT_TRUE(std::filesystem::exists(path)) << "the warning must come again next time";
        }
    }
}

TEST_F(LeftoverMarker, TheWindowsSweepKeepsAMarkerWhileItDrivesTheLoadAndRemovesItWhenTheLoadIsOff) {
    WaitUntilConnected();
    ProcessEventsUntil([this] { return !dialogs->restoreOffers.empty(); }, 200);
    EXPECT_TRUE(dialogs->restoreOffers.empty()) << "no earlier run, no offer";
    recording::SetSweepSecond(20ms);
    main->edPointsCount->setValue(3);
    std::optional<measure::BenchMarker> during;
    auto* watch = new QTimer(main.get());
    watch->setInterval(0);
    QObject::connect(watch, &QTimer::timeout, watch, [&] {
        if (chart->SeriesT1->count() < 1) return;
        watch->stop();
        during = measure::ReadBenchMarker(path);
    });
    watch->start();
    main->btVAX->click();
    ASSERT_TRUE(ProcessEventsUntil([this] { return main->SweepRunning() == 0 && !chart->SweepLock(); }, 60000));
    recording::SetSweepSecond(1000ms);

    ASSERT_TRUE(during.has_value()) << "no marker while the sweep ran";
    EXPECT_EQ(during->board, kBoard);
    ASSERT_FALSE(during->restore.empty());
    EXPECT_EQ(during->restore.front(), "06 0 2 20 00") << "the load off comes first";
    EXPECT_FALSE(std::filesystem::exists(path)) << "the load is off: the marker must be gone";
}

}  // namespace
}  // namespace kelvara::test
