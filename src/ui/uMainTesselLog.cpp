// Telemetry log recording ("Add to Log"): the first press of a run asks for the *.ztxt file and
// writes its header, every press appends one snapshot row.
//
// A log that cannot be opened or written is never lost silently: the operator is told at once,
// with the file and the reason, and the next press asks for a file again.

#include "ui/uMainTessel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QTime>

#include "files/Log.h"
#include "ui/recording/ProposedFileName.h"
#include "measure/TelemetryLogRow.h"

namespace {

const QString kTelemetryLogFilter = QStringLiteral("Telemetry log (*.ztxt)");

}  // namespace

void TfrmMainTessel::btAddToLogClick() {
    if (!session_ || !session_->Connected()) {
        Dialogs().ShowWarning(this, QStringLiteral("Device not found!"));
        return;
    }

    if (!TelemetryLog) {
        OpenDialog1()->setNameFilter(kTelemetryLogFilter);
        const std::optional<QString> name = Dialogs().ChooseFile(
            this, kTelemetryLogFilter, QCoreApplication::applicationDirPath(),
            kelvara::recording::ProposedFileName(QDateTime::currentDateTime(), QStringLiteral(".ztxt")),
            QStringLiteral("ztxt"));
        if (!name) return;

        auto log = std::make_unique<Log>(name->toStdString());
        if (log->Good()) log->WriteLine(kelvara::measure::TelemetryLogHeader());
        if (!log->Good()) {
            Dialogs().ShowError(this, QStringLiteral("The telemetry log \"%1\" cannot be written: %2")
                                          .arg(*name, QString::fromStdString(log->Error())));
            return;
        }
        TelemetryLogName = *name;
        TelemetryLog = std::move(log);
    }
    WriteTelemetryRow();
}

void TfrmMainTessel::WriteTelemetryRow() {
    if (!TelemetryLog || !session_) return;

    const QTime now = QTime::currentTime();
    const kelvara::measure::WallClockTime time{now.hour(), now.minute(), now.second(), now.msec()};
    const kelvara::measure::LogSeparators separators{LocaleFormat().DecimalSeparator, LocaleFormat().TimeSeparator};
    TelemetryLog->WriteLine(
        kelvara::measure::TelemetryLogRow(session_->Values(), time, separators));

    if (!TelemetryLog->Good()) {
        const QString reason = QString::fromStdString(TelemetryLog->Error());
        // The broken log is given up, so the next press offers the file dialog again.
        TelemetryLog.reset();
        Dialogs().ShowError(this, QStringLiteral("The row was not written to the telemetry log \"%1\": %2\n"
                                                 "The next \"Add to Log\" asks for a new file.")
                                      .arg(TelemetryLogName, reason));
    }
}
