// The window without its board (at start until the board appears, and after an unplug): a message
// over the empty readouts, every control that would talk to the board disabled, and the readouts
// emptied, so that a reconnection never shows the last connection's figures as if they were live.
#include "ui/BoardPresence.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"
#include "ui/widgets/DeskTop.h"
#include "ui/widgets/LedLabel.h"
#include "ui/widgets/LedMatrix.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"

void TfrmMainTessel::ShowBoardPresence(bool present) {
    boardPresent_ = present;
    lbSearching->setText(kelvara::ui::SearchingText(session_ ? session_->BoardText() : std::string()));
    lbSearching->setVisible(!present);
    if (!present) {
        // The setpoint and run buttons come back with the first telemetry after a connection.
        for (ShadowButton* b : {btSetPointHot, btSetPointCold, btHOT, btCOLD}) b->setEnabled(false);
        ClearReadouts();
        UpdateRegulatorLamps();   // all off; they light again from the next connection's telemetry
    }
    // The debug page's raw command line stays as it is: the service view's own business.
    cbCurrentLevel->setEnabled(present);
    RefreshBoardControls();
}

void TfrmMainTessel::RefreshBoardControls() {
    // The slider is the sweep's while one runs; "GO" stays a "STOP" for a running sweep.
    RSlider->setEnabled(boardPresent_ && !sweepActive_);
    btVAX->setEnabled(boardPresent_ || SweepRunning() != 0);
}

void TfrmMainTessel::ClearReadouts() {
    for (LedMatrix* m : {T_HOT, W_HOT, T_COLD, W_COLD, V_GEN, I_GEN, V_LOAD, I_LOAD}) m->setText(QString());
    for (QWidget* child : TabGenerator->findChildren<LedLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property("tag").toInt() != 0) static_cast<LedLabel*>(child)->setText(QString());
    }
}
