// "Record" and "Trends" on the real main window over the scripted board: a new file per start
// with the header and one row per telemetry line, the figures while it runs, an error that stops
// it with a message, "Add to Log" untouched; the trends window shows the lines that came in.
#include "RecordingFixture.h"

#include <QDir>
#include <QWheelEvent>
#include <QRegularExpression>
#include <filesystem>

#include "BoardProtocol.h"
#include "measure/ContinuousRecorder.h"
#include "measure/TelemetryLogRow.h"
#include "ui/trends/TrendsWindow.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

class RecordAndTrends : public RecordingWindows {
protected:
    // Sends `count` telemetry lines and waits until the device applied them all.
    void SendLines(unsigned first, unsigned count) {
        TTesselDevice* d = &main->Session()->Device();
        const std::uint64_t before = d->Telemetry.Sequence();
        for (unsigned i = 0; i < count; ++i) board->Send(TelemetryLine(first + i, 100.0 + i, 20.0));
        ASSERT_TRUE(ProcessEventsUntil([&] { return d->Telemetry.Sequence() >= before + count; }));
    }

    QStringList FilesIn(const QString& dir) {
        return QDir(dir).entryList({QStringLiteral("*.ztxt")}, QDir::Files, QDir::Name);
    }
};

TEST_F(RecordAndTrends, EachStartWritesANewFileWithARowPerLineAndTheWindowShowsTheFigures) {
    WaitUntilConnected();
    main->SetRecordingFolder(folder.path());
    EXPECT_EQ(main->btRecord->text(), QStringLiteral("Record"));

    main->btRecord->click();
    ASSERT_TRUE(main->Recorder()->Status().recording);
    EXPECT_EQ(main->btRecord->text(), QStringLiteral("Stop"));
    SendLines(1000, 25);
    ASSERT_TRUE(ProcessEventsUntil([&] { return main->windowTitle().contains(QStringLiteral("25 rows")); }))
        << main->windowTitle().toStdString();
    const QStringList files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} \\d\\d-\\d\\d-\\d\\d\\.ztxt$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_TRUE(main->windowTitle().contains(files[0]));
    EXPECT_TRUE(main->windowTitle().contains(QStringLiteral("kB")));

    main->btRecord->click();
    EXPECT_FALSE(main->Recorder()->Status().recording);
    EXPECT_EQ(main->btRecord->text(), QStringLiteral("Record"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Varn Kelvara"));
    SendLines(2000, 5);  // not recorded

    const QStringList lines = QString::fromLatin1(ReadFileBytes(folder.filePath(files[0]))).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 27);  // header, 25 rows, the empty rest after the last CR LF
    EXPECT_EQ(lines[0].toStdString(), measure::TelemetryLogHeader());
    EXPECT_TRUE(lines[1].section(QLatin1Char('\t'), 1, 2) == QStringLiteral("1000\t100.00")) << lines[1].toStdString();
    EXPECT_TRUE(lines[25].section(QLatin1Char('\t'), 1, 2) == QStringLiteral("1024\t124.00")) << lines[25].toStdString();
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(RecordAndTrends, AFolderRemovedWhileRecordingStopsItWithAMessageAndAddToLogStillWorks) {
    WaitUntilConnected();
    const QString sub = folder.filePath(QStringLiteral("runs"));
    ASSERT_TRUE(QDir().mkpath(sub));
    main->SetRecordingFolder(sub);
    main->btRecord->click();
    SendLines(1, 3);
    std::filesystem::remove_all(sub.toStdString());
    unsigned next = 10;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        // A line at a time, each once the one before is in the file: a flood filled the writer's
        // queue before its once-a-second look at the file, and the recording stopped for the
        // backlog instead of for the removed folder.
        const measure::RecordingStatus status = main->Recorder()->Status();
        if (status.rowsWritten >= status.linesSeen) board->Send(TelemetryLine(next++, 50.0, 20.0));
        return !dialogs->messages.empty();
    }, 15000));
    EXPECT_EQ(dialogs->messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs->messages[0].text.contains(QStringLiteral("removed"))) << dialogs->messages[0].text.toStdString();
    EXPECT_EQ(main->btRecord->text(), QStringLiteral("Record"));

    const QString log = FilePath(QStringLiteral("snap.ztxt"));
    dialogs->files = {log};
    main->btAddToLog->click();
    EXPECT_EQ(QString::fromLatin1(ReadFileBytes(log)).count(QStringLiteral("\r\n")), 2);
}

TEST_F(RecordAndTrends, TheTrendsWindowShowsTheRunAndItsCursorReadsEveryValue) {
    WaitUntilConnected();
    SendLines(1, 40);
    main->btTrends->click();
    kelvara::ui::TrendsWindow* trends = main->Trends();
    ASSERT_NE(trends, nullptr);
    EXPECT_TRUE(trends->isVisible());
    trends->SetSpan(60);
    trends->Refresh();
    const QString text = trends->CursorAt(1e9);  // past the newest line: that line
    for (const char* name : {"THot", "TCold", "TSetPointHot", "dT", "QHot", "QCold", "UGen", "IGen", "PowerGen",
                             "PowerLoad", "EfficiencyGen", "EfficiencyLoad"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(name) + QLatin1Char(' '))) << name << ": " << text.toStdString();
    // The burst of lines falls into one column or a few: the newest shows its range up to 139.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("THot (1\\d\\d\\.00\\.\\.)?139\\.00 ")).match(text).hasMatch())
        << text.toStdString();

    // The wheel over a plot zooms the time axis: the view stops following until "Live".
    EXPECT_FALSE(trends->Paused());
    auto* plot = trends->findChild<QWidget*>(QStringLiteral("trendPlot"));
    ASSERT_NE(plot, nullptr);
    ProcessEventsUntil([&] { return plot->width() > 200; });
    const QPointF at(plot->width() / 2.0, plot->height() / 10.0 + 20);
    QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_TRUE(trends->Paused());
    trends->SetPaused(false);
    EXPECT_FALSE(trends->Paused());
}

}  // namespace
}  // namespace kelvara::test
