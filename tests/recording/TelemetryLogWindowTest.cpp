// "Add to Log" on the real main window over the scripted board.
#include "RecordingFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>

#include "files/Log.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

class TelemetryLogWindow : public RecordingWindows {
protected:
    void SetBenchValues() {
        TTelemetryData& v = main->Session()->Device().Values;
        v.Time = 4711;
        v.THot = 21.5f;
        v.TCold = 19.25f;
        v.PidStatusHot = 0x05;
        v.TelemetryMask = 0x87FF;
        v.DeviceStatus = 0x1A2;
        v.PowerGen = 0.0123f;
        v.PowerLoad = 0.0004f;
    }

    // Lines of the file, each checked to end in CR LF.
    QStringList Lines(const QString& name) {
        const QByteArray bytes = ReadFileBytes(name);
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        lines.removeLast();
        for (const QString& line : lines) EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        return lines;
    }
};

// The second press must append to the file chosen by the first. The test reads both rows back and
// checks them field by field against the values set on the device.
TEST_F(TelemetryLogWindow, TwoPressesWriteTheHeaderAndTwoRows) {
    // Wait for the board first; SetBenchValues writes into the device's live values, and "Add to
    // Log" on a disconnected device only warns, as the next test shows.
    WaitUntilConnected();
    SetBenchValues();
    const QString name = FilePath(QStringLiteral("bench.ztxt"));
    // The scripted dialog answers each file request with the next queued entry; only one is queued
    // here.
    dialogs->files = {name};

    main->btAddToLog->click();
    main->btAddToLog->click();

    // On the second press the window reuses TelemetryLogName, so a second dialog call would mean
    // the open log was lost.
    ASSERT_EQ(dialogs->fileCalls.size(), 1u) << "only the first press asks for the file";
    const DialogCall& call = dialogs->fileCalls[0];
    EXPECT_EQ(call.filter, QStringLiteral("Telemetry log (*.ztxt)"));
    EXPECT_EQ(call.folder, QCoreApplication::applicationDirPath());
    // The proposed name has the shape "dd-dd-dddd dd-dd.ztxt". Only the shape is checked, so the
    // test passes whatever the clock reads.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} \\d\\d-\\d\\d\\.ztxt$"))
                    .match(call.proposedName)
                    .hasMatch())
        << call.proposedName.toStdString();
    // After a successful first press the window remembers the chosen path.
    EXPECT_EQ(main->TelemetryLogName, name);
    EXPECT_TRUE(dialogs->messages.empty());

    // Lines also fails the test if any line ends in a bare LF or the file does not end in CR LF.
    const QStringList lines = Lines(name);
    // One header line and one row per press.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SysTime\tTime\tTHot\t")));
    // The separators come from the window's own locale format, so the expected texts hold under
    // any system locale.
    const QChar d = QLatin1Char(main->LocaleFormat().DecimalSeparator);
    const QString t = QString(QLatin1Char(main->LocaleFormat().TimeSeparator));
    // The SysTime field has three two-digit groups joined by the locale's time separator, then a
    // dot and milliseconds. The separator is escaped because it could be a regex metacharacter.
    const QRegularExpression sysTime(QStringLiteral("^\\d\\d%1\\d\\d%1\\d\\d\\.\\d{3}$")
                                         .arg(QRegularExpression::escape(t)));
    for (int i = 1; i <= 2; ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        // 23 tab-separated fields per row; an ASSERT here stops the indexed checks below from
        // reading past the end.
        ASSERT_EQ(fields.size(), 23) << lines[i].toStdString();
        EXPECT_TRUE(sysTime.match(fields[0]).hasMatch()) << fields[0].toStdString();
        EXPECT_EQ(fields[1], QStringLiteral("4711"));
        // THot 21.5f is written with two decimals: "21" + separator + "50".
        EXPECT_EQ(fields[2], QStringLiteral("21") + d + QStringLiteral("50"));
        // PidStatusHot 0x05 comes out as two uppercase hex digits; TelemetryMask 0x87FF and
        // DeviceStatus 0x1A2 come out as four, so 0x1A2 gains a leading zero and becomes "01A2".
        EXPECT_EQ(fields[11], QStringLiteral("05"));
        EXPECT_EQ(fields[15], QStringLiteral("87FF"));
        EXPECT_EQ(fields[16], QStringLiteral("01A2"));
        EXPECT_EQ(fields[21], QStringLiteral("0") + d + QStringLiteral("0123"));   // watts that keep their milliwatts
        EXPECT_EQ(fields[22], QStringLiteral("0") + d + QStringLiteral("0004"));
    }
}

// Unplugging between presses must neither append a row nor open a new file dialog.
TEST_F(TelemetryLogWindow, APressWhileDisconnectedWarnsAndAddsNothing) {
    WaitUntilConnected();
    const QString name = FilePath(QStringLiteral("bench.ztxt"));
    dialogs->files = {name};
    main->btAddToLog->click();
    // Header plus one row, so two CR LF.
    ASSERT_EQ(ReadFileBytes(name).count("\r\n"), 2);

    board->Driver()->Unplug();
    // Disconnection reaches the window through the event loop, so the test pumps events until the
    // session reports it before it presses again.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !main->Session()->Device().Connected(); }));
    main->btAddToLog->click();

    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("Device not found!"));
    // The row count is unchanged: the warning replaces the write.
    EXPECT_EQ(ReadFileBytes(name).count("\r\n"), 2);
    EXPECT_EQ(dialogs->fileCalls.size(), 1u);
}

// Same window, but the board is unplugged before the windows exist, so no test of this fixture
// calls WaitUntilConnected.
class TelemetryLogWithoutBoard : public TelemetryLogWindow {
protected:
    // Runs ahead of window creation, so the main window never sees a connected device.
    void BeforeTheWindows() override { board->Driver()->Unplug(); }
};

TEST_F(TelemetryLogWithoutBoard, APressAsksForNoFile) {
    main->btAddToLog->click();
    // With no device the press warns before it reaches the file dialog, and TelemetryLog stays
    // null because no log object was made.
    EXPECT_TRUE(dialogs->fileCalls.empty());
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, QStringLiteral("Device not found!"));
    EXPECT_EQ(main->TelemetryLog, nullptr);
}

TEST_F(TelemetryLogWindow, CancelledDialogStartsNothingAndTheNextPressAsksAgain) {
    WaitUntilConnected();
    // The first dialog is cancelled (nullopt); the second returns a real path.
    dialogs->files = {std::nullopt, FilePath(QStringLiteral("second.ztxt"))};
    main->btAddToLog->click();
    // A cancel leaves both the log object and the remembered name empty, so the next press has to
    // ask again.
    EXPECT_EQ(main->TelemetryLog, nullptr);
    EXPECT_TRUE(main->TelemetryLogName.isEmpty());
    main->btAddToLog->click();
    EXPECT_EQ(dialogs->fileCalls.size(), 2u);
    // second.ztxt holds a header and one row.
    EXPECT_EQ(ReadFileBytes(FilePath(QStringLiteral("second.ztxt"))).count("\r\n"), 2);
}

// Two file choices fail in turn. Each must report an error naming the path and leave no log
// object, and the third, good choice must work.
TEST_F(TelemetryLogWindow, ALogThatCannotBeWrittenIsReportedAndOfferedAgain) {
    WaitUntilConnected();
    // A plain file where the log's folder should be: the log cannot be created.
    QFile blocker(FilePath(QStringLiteral("not-a-folder")));
    // An empty file takes the name the log path uses as a folder, so creating
    // "not-a-folder/bench.ztxt" fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = FilePath(QStringLiteral("not-a-folder/bench.ztxt"));
    const QString good = FilePath(QStringLiteral("bench.ztxt"));
    // A device that takes no bytes: opened, but every write fails.
    const QString full = QStringLiteral("/dev/full");
    // The queued answers are used in order, one for each press that asks for a file.
    dialogs->files = {unwritable, full, good};

    main->btAddToLog->click();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(unwritable)) << dialogs->messages[0].text.toStdString();
    EXPECT_EQ(main->TelemetryLog, nullptr);

    // Where /dev/full does not exist, its queued entry is dropped, so the final press still gets
    // the good path.
    if (QFile::exists(full)) {
        main->btAddToLog->click();
        ASSERT_EQ(dialogs->messages.size(), 2u);
        EXPECT_TRUE(dialogs->messages[1].text.contains(full)) << dialogs->messages[1].text.toStdString();
        EXPECT_EQ(main->TelemetryLog, nullptr);
    } else {
        dialogs->files.pop_front();
    }

    main->btAddToLog->click();
    // A successful choice after the failures is remembered and holds a header and one row.
    EXPECT_EQ(main->TelemetryLogName, good);
    EXPECT_EQ(ReadFileBytes(good).count("\r\n"), 2);
}

// A write failure on a later row must close the log and report it. The next press then asks for a
// new file.
TEST_F(TelemetryLogWindow, ARowThatCannotBeWrittenIsReportedAndTheNextPressAsksForAFile) {
    WaitUntilConnected();
    const QString name = FilePath(QStringLiteral("bench.ztxt"));
    const QString next = FilePath(QStringLiteral("next.ztxt"));
    dialogs->files = {name, next};
    main->btAddToLog->click();
    ASSERT_NE(main->TelemetryLog, nullptr);
    // Size after the header and first row. This becomes the file size limit.
    const qint64 written = ReadFileBytes(name).size();

    // The disk fills up: no file may grow beyond what it has now.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error and does not end the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    // A soft limit equal to the current size makes any further appended byte fail.
    full.rlim_cur = static_cast<rlim_t>(written);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    main->btAddToLog->click();
    // The limit and handler are restored before any assertion, because a failing ASSERT returns
    // early and would leave them in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(name)) << dialogs->messages[0].text.toStdString();
    EXPECT_EQ(main->TelemetryLog, nullptr);

    // TelemetryLog was reset, so this press asks for a file again and gets the second queued path.
    main->btAddToLog->click();
    EXPECT_EQ(dialogs->fileCalls.size(), 2u);
    EXPECT_EQ(main->TelemetryLogName, next);
    EXPECT_EQ(ReadFileBytes(next).count("\r\n"), 2);
}

// An older file at the chosen path is kept under the same stem with ".bak". The new log starts
// fresh and is not appended to the old one.
TEST_F(TelemetryLogWindow, AnExistingLogIsKeptAsBackup) {
    WaitUntilConnected();
    const QString name = FilePath(QStringLiteral("bench.ztxt"));
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("yesterday\r\n");
    old.close();
    dialogs->files = {name};
    main->btAddToLog->click();
    // The backup holds exactly the old bytes.
    EXPECT_EQ(ReadFileBytes(FilePath(QStringLiteral("bench.bak"))), QByteArray("yesterday\r\n"));
    // Only the new header and one row; "yesterday" is gone from the log itself.
    EXPECT_EQ(ReadFileBytes(name).count("\r\n"), 2);
}

}  // namespace
}  // namespace kelvara::test
