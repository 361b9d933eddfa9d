// The operator's commands: every action that sends something hands it to the bench session's
// command queue, which sends it off this thread (echo or 2 s) and reports back whether the board
// confirmed it.
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/DiagLog.h"
#include "platform/NumberFormat.h"
#include "ui/CommandTexts.h"
#include "ui/Readouts.h"
#include "ui/SetpointRange.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/EntrySpinBox.h"
#include "ui/widgets/HideableTabs.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/VrBorder.h"

using kelvara::DiagLog;
using kelvara::measure::CommandOrigin;
using kelvara::measure::CommandOutcome;

namespace {

QString LocaleFixed(double v, const TFormatSettings& format) {
    return QString::fromStdString(kelvara::FormatPattern(v, "0.00", format.DecimalSeparator));
}

}  // namespace

void TfrmMainTessel::ConnectHandlers() {
    connect(btSetPointHot, &QPushButton::clicked, this, [this] { btSetPointHotClick(); });
    connect(btSetPointCold, &QPushButton::clicked, this, [this] { btSetPointColdClick(); });
    connect(btHOT, &QPushButton::clicked, this, [this] { btHOTClick(); });
    connect(btCOLD, &QPushButton::clicked, this, [this] { btCOLDClick(); });
    connect(cbRMode, &CheckLed::toggled, this, [this] { cbRModeChange(cbRMode); });
    connect(cbCurrentLevel, &CheckLed::toggled, this, [this] { cbCurrentLevelChange(cbCurrentLevel); });
    connect(RSlider, &LedSlider::valueChanged, this, [this] { RSliderChange(); });
    connect(RSlider, &LedSlider::changed, this, [this] { RSliderChanged(); });
    connect(btSend, &QPushButton::clicked, this, [this] { btSendClick(); });
    connect(edSend, &QLineEdit::returnPressed, btSend, &QPushButton::click);   // edSendKeyPress
    connect(btTelemetry, &QPushButton::clicked, this, [this] { btTelemetryClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(VrShadowButton1, &QPushButton::clicked, this, [this] { VrShadowButton1Click(); });
    connect(btAddToLog, &QPushButton::clicked, this, [this] { btAddToLogClick(); });
    connect(btChart, &QPushButton::clicked, this, [this] { btChartClick(); });
    connect(btVAX, &QPushButton::clicked, this, [this] { btVAXClick(); });
    connect(Pager, &HideableTabs::activePageChanged, this, [this](QWidget* page) { PagerChange(page); });
    // A typed number the box cannot take is named on the status line, not silently dropped.
    for (QSpinBox* box : {edStabTime, edPointsCount, edMaxWait, edTelemetryPeriod}) {
        if (auto* entry = qobject_cast<EntrySpinBox*>(box))
            connect(entry, &EntrySpinBox::entryRefused, this, [this](const QString& message) { ShowStatus(message); });
    }
}

void TfrmMainTessel::SetCommandSender(CommandSender sender) {
    if (session_) session_->DivertCommands(std::move(sender));
}

void TfrmMainTessel::Send(const QString& command, CommandOrigin origin) {
    if (!session_) return;
    ++commandsInFlight_;
    // The queue's thread never touches the window: it posts the outcome back to this thread. The
    // session stops its queue before the window goes.
    session_->Submit(command.toLocal8Bit().toStdString(), origin, [this](const CommandOutcome& outcome) {
        QMetaObject::invokeMethod(this, [this, outcome] { CommandFinished(outcome); }, Qt::QueuedConnection);
    });
}

void TfrmMainTessel::CommandFinished(const CommandOutcome& outcome) {
    if (commandsInFlight_ > 0) --commandsInFlight_;
    const QString text = QString::fromLocal8Bit(outcome.text);
    if (!outcome.confirmed) {
        AppendDebugLine(QStringLiteral("Command not confirmed by the board: ") + text);
        if (outcome.origin == CommandOrigin::Operator) ShowStatus(QStringLiteral("Not confirmed: ") + text);
    } else if (outcome.origin == CommandOrigin::Operator && outcome.text != refusalShownFor_) {
        // The board's refusal of this very command may have come in before its confirmation.
        ShowStatus(QString());
    }
}

void TfrmMainTessel::ShowStatus(const QString& text) {
    refusalShownFor_.clear();
    lbStatus->setText(text);
    lbStatus->setToolTip(text);
}

void TfrmMainTessel::ShowRefusal(const std::string& command, const QString& text) {
    ShowStatus(text);
    refusalShownFor_ = command;
}

bool TfrmMainTessel::CommandFits(const QString& command, CommandOrigin origin) {
    // A text longer than the board's command buffer would be refused further down without
    // anybody knowing.
    const qsizetype length = command.toLocal8Bit().size();
    if (length <= kMaxCommandChars) return true;
    AppendDebugLine(QStringLiteral("Command not sent: %1 characters, at most %2 fit: %3")
                        .arg(length)
                        .arg(kMaxCommandChars)
                        .arg(command));
    if (origin == CommandOrigin::Operator)
        ShowStatus(QStringLiteral("Not sent, too long (%1 > %2): %3").arg(length).arg(kMaxCommandChars).arg(command));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Setpoints. The dialog shows and the range message names the limits in the system locale's
// format; the entry is read with a decimal comma or point alike; the text goes to the board as
// typed, commas turned into points.

void TfrmMainTessel::btSetPointHotClick() {
    if (!session_) return;
    const auto entered = Dialogs().InputQuery(this, QStringLiteral("Change Setpoint HOT"), QStringLiteral("Enter new value:"),
                                              LocaleFixed(session_->Values().TSetPointHot, localeFormat_));
    if (!entered || !session_) return;   // the dialog ran the event loop
    SendSetpoint(0, *entered);
}

void TfrmMainTessel::SendSetpoint(int side, const QString& entered) {
    const float c = static_cast<float>(ReadDecimal(entered).value_or(kNotANumberSetpoint));
    const kelvara::measure::BoardValues v = session_->Values();
    const SetpointRange range = SetpointRangeOf(side, session_->Limits(), v.TSetPointHot, v.TSetPointCold);
    if (range.Accepts(c)) {
        const QString command = QString::fromStdString(SetpointCommand(side, entered));
        if (CommandFits(command, CommandOrigin::Operator)) Send(command);
    } else {
        Dialogs().ShowError(this, QStringLiteral("this value must be between ") + LocaleFixed(range.low, localeFormat_) +
                                      QStringLiteral(" and ") + LocaleFixed(range.high, localeFormat_));
    }
}

void TfrmMainTessel::btSetPointColdClick() {
    if (!session_) return;
    const auto entered = Dialogs().InputQuery(this, QStringLiteral("Change Setpoint COLD"), QStringLiteral("Enter new value:"),
                                              LocaleFixed(session_->Values().TSetPointCold, localeFormat_));
    if (!entered || !session_) return;
    SendSetpoint(1, *entered);
}

// ---------------------------------------------------------------------------------------------
// Regulation: the opposite of what the board reports now; the caption follows the board's status.

void TfrmMainTessel::btHOTClick() {
    if (session_) Send((session_->Values().PidStatusHot & 1) != 0 ? QStringLiteral("30 0 0") : QStringLiteral("30 0 1"));
}

void TfrmMainTessel::btCOLDClick() {
    if (session_) Send((session_->Values().PidStatusCold & 1) != 0 ? QStringLiteral("30 1 0") : QStringLiteral("30 1 1"));
}

// ---------------------------------------------------------------------------------------------
// Control mode and layout refresh.

void TfrmMainTessel::cbRModeChange(QObject* sender) {
    const bool pc = cbRMode->isChecked();
    if (pc) {
        lbRMode->setText(QStringLiteral("PC Mode"));
    } else if (sender) {
        lbRMode->setText(QStringLiteral("Local"));
    }
    if (sender) {
        if (pc) {
            Send(CommandText(kelvara::board::kPcMode));
            Send(CommandText(kelvara::board::kLoadOffOnPcMode));
            Send(CommandText(kelvara::board::kAskCurrentRange));
        } else {
            Send(CommandText(kelvara::board::kLocalMode));
            Send(CommandText(kelvara::board::kHighCurrentRange));
        }
    }
    QWidget* const pcModeControls[] = {RSlider, lbRValue, VrBorder1, VrBorder2, lbStabTime, lbPointsCount, edStabTime,
                                             edPointsCount, btVAX, VrLabel2, rbGen, rbLoad, lbCurrentLevel, cbCurrentLevel};
    for (QWidget* w : pcModeControls) {
        w->setVisible(pc);
    }
    // The status line sits under the load slider in PC mode, and beside the mode's caption in
    // local mode, where the window ends below that row.
    const int panelTop = cbRMode->geometry().top() - 8;
    lbStatus->setGeometry(pc ? QRect(12, panelTop + 80, 220, 26) : QRect(166, panelTop + 4, 336, 26));
    resize(width(), FittedClientHeight());
}

void TfrmMainTessel::cbCurrentLevelChange(QObject* sender) {
    if (cbCurrentLevel->isChecked()) {
        lbCurrentLevel->setText(QStringLiteral("Low Load"));
        if (sender) Send(CommandText(kelvara::board::kLowCurrentRange));
    } else {
        lbCurrentLevel->setText(QStringLiteral("High Load"));
        if (sender) Send(CommandText(kelvara::board::kHighCurrentRange));
    }
}

// ---------------------------------------------------------------------------------------------
// Load.

void TfrmMainTessel::RSliderChange() { lbRValue->setText(LoadPercentText(RSlider->value())); }

void TfrmMainTessel::RSliderChanged() {
    const int position = RSlider->value();
    DiagLog::SendValue("Slider pos:", QStringLiteral("%1").arg(position & 0xFF, 2, 16, QLatin1Char('0')).toUpper().toStdString());
    Send(QString::fromStdString(kelvara::board::LoadCommand(position)));
}

// ---------------------------------------------------------------------------------------------
// Generator constant N: the caption keeps the text as typed ("N=050" for 050).

void TfrmMainTessel::VrShadowButton1Click() {
    if (!session_) return;
    const auto entered = Dialogs().InputQuery(this, QStringLiteral("Input value"), QStringLiteral("N ="),
                                              QString::number(session_->Values().N));
    if (!entered) return;
    const int n = ReadInteger(*entered).value_or(0);
    if (n == 0 || !session_) return;
    session_->SetCouples(n);
    VrShadowButton1->setText(QStringLiteral("N=") + *entered);
}

// ---------------------------------------------------------------------------------------------
// Debug page.

void TfrmMainTessel::btSendClick() {
    const QString text = edSend->text();
    if (CommandFits(text, CommandOrigin::Service)) Send(text, CommandOrigin::Service);
}

void TfrmMainTessel::btTelemetryClick() {
    Send(QString::fromStdString(kelvara::board::TelemetryCommand(edTelemetryPeriod->value())), CommandOrigin::Service);
}

void TfrmMainTessel::Button1Click() {
    Send(QString::fromStdString(kelvara::board::TelemetryStopCommand(edTelemetryPeriod->value())), CommandOrigin::Service);
}
