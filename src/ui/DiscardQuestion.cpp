/*
 * Builds the confirmation text for closing the window or clearing the chart from a WorkInProgress
 * snapshot. Each running job or unsaved batch of runs adds one reason line, in a fixed order:
 * recording, campaign, sweep, unsaved runs. No reasons means no question.
 */
#include "ui/DiscardQuestion.h"

#include <QStringList>

namespace kelvara::ui {

QString DiscardQuestion(DiscardAction action, const WorkInProgress& work) {
    const bool close = action == DiscardAction::Close;
    QStringList reasons;
    // Only Close ends a recording, so a recording alone with Clear gives the empty string.
    if (close && !work.recordingFile.isEmpty())
        reasons << QStringLiteral("A recording to %1 is running: closing stops it.").arg(work.recordingFile);
    if (work.campaign)
        reasons << (close ? QStringLiteral("A campaign is running: closing stops it and puts the bench back.")
                          : QStringLiteral("A campaign is running: its points leave the chart."));
    if (work.sweep)
        reasons << (close ? QStringLiteral("A sweep is running: closing stops it and takes the load off.")
                          : QStringLiteral("A sweep is running: its points leave the chart."));
    if (work.runsNotInFile > 0) {
        // The count picks singular or plural: 1 gives "1 run is", 3 gives "3 runs are".
        const QString runs = work.runsNotInFile == 1 ? QStringLiteral("1 run is") : QStringLiteral("%1 runs are").arg(work.runsNotInFile);
        reasons << runs + QStringLiteral(" not in a file and will be lost.");
    }
    if (reasons.isEmpty()) return {};
    return reasons.join(u'\n') + (close ? QStringLiteral("\n\nClose Kelvara all the same?") : QStringLiteral("\n\nClear the chart all the same?"));
}

}  // namespace kelvara::ui
