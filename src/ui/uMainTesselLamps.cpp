// The lamps: each regulator's running state and whether it holds its setpoint (beside its setpoint
// and buttons), and the recording with its file and rows (in the menu bar's corner, where it stays
// in view in both modes and on both pages).
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>

#include "measure/ContinuousRecorder.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedPalette.h"
#include "ui/widgets/UserLed.h"

namespace {

// The run lamps use the same green as the connection lamp led2 in the top bar; the at-setpoint
// lamps are blue and the recording lamp red, so the three kinds of lamp stay apart.
const QColor kRunColour(0x3c, 0xf0, 0x5a);
const QColor kAtSetpointColour(0x40, 0xc8, 0xff);
const QColor kRecordingColour(0xff, 0x40, 0x30);

// The timer is a function-local static, so it starts on the first call and is shared by every
// later call. The result is seconds since that first call, as a double: 1500 ms elapsed gives 1.5.
// Both at-setpoint trackers get their times from this one clock.
double SecondsNow() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return double(clock.elapsed()) / 1000.0;
}

// The lamp is parented to the given widget, which owns it from then on. An empty QRect is passed
// when a layout places the lamp instead, as in BuildRecordingLamp.
UserLed* Lamp(QWidget* parent, const char* name, const QColor& colour, QRect geometry) {
    auto* lamp = new UserLed(colour, parent);
    lamp->setObjectName(QString::fromLatin1(name));
    lamp->setGeometry(geometry);
    return lamp;
}

// Each caption is small and not bold. It carries tag 0, so it is shown at all times.
LedLabel* LampCaption(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* l = new LedLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("tag", 0);
    l->setGeometry(geometry);
    l->setPointSize(7);
    l->setBold(false);
    return l;
}

}  // namespace

// Side 0 builds the HOT lamps and any other side builds the COLD ones. The parts are offset from
// x: run lamp at x, its caption at x+16, at-setpoint lamp at x+104, its caption at x+120. The
// captions sit 2 px higher because they are 16 px tall, against the 12 px lamps.
void TfrmMainTessel::BuildRegulatorLamps(QWidget* g, int side, int x, int y) {
    const bool hot = side == 0;
    UserLed* run = Lamp(g, hot ? "ledRunHot" : "ledRunCold", kRunColour, QRect(x, y, 12, 12));
    LampCaption(g, hot ? "lbRunHot" : "lbRunCold", QStringLiteral("regulating"), QRect(x + 16, y - 2, 84, 16));
    UserLed* at = Lamp(g, hot ? "ledAtSetpointHot" : "ledAtSetpointCold", kAtSetpointColour, QRect(x + 104, y, 12, 12));
    LampCaption(g, hot ? "lbAtSetpointHot" : "lbAtSetpointCold", QStringLiteral("at setpoint"), QRect(x + 120, y - 2, 96, 16));
    const QString tip = QStringLiteral("at setpoint: regulating, and within %1 K of the setpoint for the last %2 s")
                            .arg(kelvara::ui::kAtSetpointToleranceK)
                            .arg(kelvara::ui::kAtSetpointHoldS);
    // The tooltip states the tolerance and hold time from the same constants the at-setpoint rule
    // is named by, so the text follows them when they change.
    at->setToolTip(tip);
    run->setToolTip(QStringLiteral("the regulator of this side runs"));
    (hot ? ledRunHot : ledRunCold) = run;
    (hot ? ledAtSetpointHot : ledAtSetpointCold) = at;
}

// This reads the menu bar from the window's layout, so it must run after BuildControls has set
// that bar. Without a bar it builds nothing; ShowRecordingLamp then returns early while
// lbRecording is null.
void TfrmMainTessel::BuildRecordingLamp() {
    auto* bar = layout() ? qobject_cast<QMenuBar*>(layout()->menuBar()) : nullptr;
    if (!bar) return;
    auto* box = new QWidget(bar);
    box->setObjectName(QStringLiteral("pnRecording"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 6, 0);
    row->setSpacing(4);
    // The row layout places the lamp, so it gets no rectangle here. The fixed 12×12 size matches
    // the regulator lamps.
    ledRecording = Lamp(box, "ledRecording", kRecordingColour, QRect());
    ledRecording->setFixedSize(12, 12);
    lbRecording = new QLabel(box);
    lbRecording->setObjectName(QStringLiteral("lbRecording"));
    row->addWidget(ledRecording);
    row->addWidget(lbRecording);
    // The corner may hold something already (the remote access state): it stays, to the right.
    if (QWidget* before = bar->cornerWidget(Qt::TopRightCorner)) {
        // Adding the old corner widget to the row moves it into this box. It stays visible to the
        // right of the recording text, 12 px away, after the box replaces it as the corner widget.
        row->addSpacing(12);
        row->addWidget(before);
    }
    bar->setCornerWidget(box, Qt::TopRightCorner);
    // This fills the lamp and text once, so the corner is correct before the first status update.
    ShowRecordingLamp();
}

void TfrmMainTessel::ShowRecordingLamp() {
    if (!lbRecording) return;
    const kelvara::measure::ContinuousRecorder* recorder = Recorder();
    // Without a recorder, a default status is used and the lamp reads "not recording". While
    // recording, only the file name is shown, with its folder stripped, for example "run.csv · 120
    // rows".
    const kelvara::measure::RecordingStatus s = recorder ? recorder->Status() : kelvara::measure::RecordingStatus{};
    ledRecording->setOn(s.recording);
    lbRecording->setText(s.recording ? QStringLiteral("%1 \u00B7 %2 rows").arg(QFileInfo(QString::fromStdString(s.path)).fileName()).arg(s.rowsWritten)
                                     : QStringLiteral("not recording"));
}

void TfrmMainTessel::UpdateRegulatorLamps() {
    // With no session or no board, both trackers are reset so that history from before the loss
    // cannot count after reconnecting. All four lamps are switched off.
    if (!session_ || !boardPresent_) {
        atSetpointHot_.Reset();
        atSetpointCold_.Reset();
        for (UserLed* lamp : {ledRunHot, ledRunCold, ledAtSetpointHot, ledAtSetpointCold}) lamp->setOn(false);
        return;
    }
    const kelvara::measure::BoardValues v = session_->Values();
    const double now = SecondsNow();
    // Bit 0 of each PID status means the regulator runs. btHOTClick and btCOLDClick read the same
    // bit to choose between their stop and start commands.
    const bool runHot = (v.PidStatusHot & 1) != 0;
    const bool runCold = (v.PidStatusCold & 1) != 0;
    // Every call adds one sample with its time to each tracker. AtSetpoint then judges from the
    // accumulated samples, not from this sample alone.
    atSetpointHot_.Add(now, runHot, v.THot, v.TSetPointHot);
    atSetpointCold_.Add(now, runCold, v.TCold, v.TSetPointCold);
    ledRunHot->setOn(runHot);
    ledRunCold->setOn(runCold);
    ledAtSetpointHot->setOn(atSetpointHot_.AtSetpoint());
    ledAtSetpointCold->setOn(atSetpointCold_.AtSetpoint());
}
