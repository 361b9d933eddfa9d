// The operator's commands: every action that sends something ends in the device's SendCommand,
// which blocks this thread until the board has echoed the command or 2 s have passed.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "Advanced/Device/Tessel_device.h"
#include "platform/DiagLog.h"
#include "platform/NumberFormat.h"
#include "ui/CommandTexts.h"
#include "ui/Readouts.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/HideableTabs.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"
#include "ui/widgets/VrBorder.h"

using kelvara::DiagLog;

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
}

void TfrmMainTessel::SetCommandSender(CommandSender sender) { commandSender_ = std::move(sender); }

void TfrmMainTessel::Send(const QString& command) {
    const std::string text = command.toLocal8Bit().toStdString();
    if (commandSender_) {
        commandSender_(text);
        return;
    }
    if (TTesselDevice* d = Device()) d->SendCommand(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// Setpoints. The dialog shows and the range message names the limits in the system locale's
// format; the entry is read in the operator's own; the text goes to the board as typed, commas
// turned into points.

void TfrmMainTessel::btSetPointHotClick() {
    TTesselDevice* d = Device();
    if (!d) return;
    const auto entered = Dialogs().InputQuery(this, QStringLiteral("Change Setpoint HOT"), QStringLiteral("Enter new value:"),
                                              LocaleFixed(d->Values.TSetPointHot.load(), localeFormat_));
    if (!entered) return;
    d = Device();   // the dialog ran the event loop
    if (!d) return;
    const float c = static_cast<float>(ReadDecimal(*entered, UserDecimalSeparator()).value_or(kNotANumberSetpoint));
    const float low = d->Values.TSetPointCold.load();
    const float high = d->GetTMax(0);
    if (c >= -1000 && c >= low && c <= high) {
        Send(QString::fromStdString(SetpointCommand(0, *entered)));
    } else {
        Dialogs().ShowError(this, QStringLiteral("this value must be between ") + LocaleFixed(low, localeFormat_) +
                                      QStringLiteral(" and ") + LocaleFixed(high, localeFormat_));
    }
}

void TfrmMainTessel::btSetPointColdClick() {
    TTesselDevice* d = Device();
    if (!d) return;
    const auto entered = Dialogs().InputQuery(this, QStringLiteral("Change Setpoint COLD"), QStringLiteral("Enter new value:"),
                                              LocaleFixed(d->Values.TSetPointCold.load(), localeFormat_));
    if (!entered) return;
    d = Device();
    if (!d) return;
    const float c = static_cast<float>(ReadDecimal(*entered, UserDecimalSeparator()).value_or(kNotANumberSetpoint));
    const float low = d->GetTMin(1);
    const float high = d->Values.TSetPointHot.load();
    if (c >= -1000 && c <= high && c >= low) {
        Send(QString::fromStdString(SetpointCommand(1, *entered)));
    } else {
        Dialogs().ShowError(this, QStringLiteral("this value must be between ") + LocaleFixed(low, localeFormat_) +
                                      QStringLiteral(" and ") + LocaleFixed(high, localeFormat_));
    }
}

// ---------------------------------------------------------------------------------------------
// Regulation: the opposite of what the board reports now; the caption follows the board's status.

void TfrmMainTessel::btHOTClick() {
    if (TTesselDevice* d = Device()) Send(d->GetRunHOT() ? QStringLiteral("30 0 0") : QStringLiteral("30 0 1"));
}

void TfrmMainTessel::btCOLDClick() {
    if (TTesselDevice* d = Device()) Send(d->GetRunCOLD() ? QStringLiteral("30 1 0") : QStringLiteral("30 1 1"));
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
            Send(QStringLiteral("16 0"));
            Send(QStringLiteral("06 0 2 20 0"));
            Send(QStringLiteral("19"));
        } else {
            Send(QStringLiteral("16 1"));
            Send(QStringLiteral("19 1"));
        }
    }
    QWidget* const pcModeControls[] = {RSlider, lbRValue, VrBorder1, VrBorder2, lbStabTime, lbPointsCount, edStabTime,
                                             edPointsCount, btVAX, VrLabel2, rbGen, rbLoad, lbCurrentLevel, cbCurrentLevel};
    for (QWidget* w : pcModeControls) {
        w->setVisible(pc);
    }
    resize(width(), FittedClientHeight());
}

void TfrmMainTessel::cbCurrentLevelChange(QObject* sender) {
    if (cbCurrentLevel->isChecked()) {
        lbCurrentLevel->setText(QStringLiteral("Low Load"));
        if (sender) Send(QStringLiteral("19 0"));
    } else {
        lbCurrentLevel->setText(QStringLiteral("High Load"));
        if (sender) Send(QStringLiteral("19 1"));
    }
}

// ---------------------------------------------------------------------------------------------
// Load.

void TfrmMainTessel::RSliderChange() { lbRValue->setText(LoadPercentText(RSlider->value())); }

void TfrmMainTessel::RSliderChanged() {
    const int position = RSlider->value();
    DiagLog::SendValue("Slider pos:", QStringLiteral("%1").arg(position & 0xFF, 2, 16, QLatin1Char('0')).toUpper().toStdString());
    Send(QString::fromStdString(LoadCommand(position)));
}

// ---------------------------------------------------------------------------------------------
// Generator constant N: the caption keeps the text as typed ("N=050" for 050).

void TfrmMainTessel::VrShadowButton1Click() {
    TTesselDevice* d = Device();
    if (!d) return;
    const auto entered = Dialogs().InputQuery(this, QStringLiteral("Input value"), QStringLiteral("N ="),
                                              QString::number(d->Values.N.load()));
    if (!entered) return;
    const int n = ReadInteger(*entered).value_or(0);
    if (n == 0) return;
    d = Device();
    if (!d) return;
    d->Values.N.store(n);
    VrShadowButton1->setText(QStringLiteral("N=") + *entered);
}

// ---------------------------------------------------------------------------------------------
// Debug page.

void TfrmMainTessel::btSendClick() {
    const QString text = edSend->text();
    // The board's command buffer holds 31 characters; a longer text would be cut off or refused
    // somewhere down the line without the service user knowing.
    const qsizetype length = text.toLocal8Bit().size();
    if (length > kMaxCommandChars) {
        AppendDebugLine(QStringLiteral("Command not sent: %1 characters, at most %2 fit: %3")
                            .arg(length)
                            .arg(kMaxCommandChars)
                            .arg(text));
        return;
    }
    Send(text);
}

void TfrmMainTessel::btTelemetryClick() {
    Send(QString::fromStdString(TelemetryStartCommand(edTelemetryPeriod->value())));
}

void TfrmMainTessel::Button1Click() {
    Send(QString::fromStdString(TelemetryStopCommand(edTelemetryPeriod->value())));
}
