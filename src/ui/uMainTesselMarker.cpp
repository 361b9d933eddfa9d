// The before-state marker on the window's side: a sweep of this window keeps one while it drives
// the load (uMainTesselSweep.cpp), and a marker that an earlier run on this board left behind,
// because it ended uncontrolled, is shown once the board is connected, with the offer to put the
// bench back through the session.
#include <QMetaObject>
#include <memory>

#include "measure/BenchMarker.h"
#include "ui/uMainTessel.h"

using kelvara::measure::CommandOrigin;
using kelvara::measure::CommandOutcome;

void TfrmMainTessel::OfferLeftoverRestore() {
    if (!session_ || !session_->Connected()) return;
    const std::optional<kelvara::measure::BenchMarker> left = session_->LeftoverMarker();
    if (!left) return;
    const QString text = QString::fromStdString(kelvara::measure::LeftoverMarkerText(*left));
    if (!Dialogs().OfferRestore(this, text) || !session_) return;
    if (left->restore.empty()) {
        session_->ClearLeftoverMarker();
        return;
    }
    // One after another through the queue; the marker goes only when the board took every one.
    struct Progress {
        std::size_t left = 0;
        bool allConfirmed = true;
    };
    auto progress = std::make_shared<Progress>();
    progress->left = left->restore.size();
    for (const std::string& command : left->restore) {
        ++commandsInFlight_;
        session_->Submit(command, CommandOrigin::Operator, [this, progress, text](const CommandOutcome& outcome) {
            QMetaObject::invokeMethod(
                this,
                [this, progress, text, outcome] {
                    CommandFinished(outcome);
                    progress->allConfirmed = progress->allConfirmed && outcome.confirmed;
                    if (--progress->left > 0 || !session_) return;
                    if (progress->allConfirmed) {
                        session_->ClearLeftoverMarker();
                        ShowStatus(QStringLiteral("The bench was put back as it was before the earlier run"));
                    } else {
                        Dialogs().ShowError(this, QStringLiteral("The board did not take every command of the "
                                                                 "restore; the bench may not be as it was.\n\n") + text);
                    }
                },
                Qt::QueuedConnection);
        });
    }
}
