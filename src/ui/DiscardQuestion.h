#pragma once
// Whether closing the console or clearing the chart would lose or cut short something, and the
// question to ask then. Pure, so every combination is tested without a window.
#include <QString>

namespace kelvara::ui {

enum class DiscardAction { Close, Clear };

// What runs or is not yet on disk at the moment of the action.
struct WorkInProgress {
    QString recordingFile;     // file name of a running recording; empty: none runs
    bool campaign = false;     // a campaign drives the bench
    bool sweep = false;        // a sweep drives the bench
    int runsNotInFile = 0;     // runs on the chart whose files could not be written
};

// Empty when nothing would be lost (everything already on disk, nothing running that the action
// ends): no question then. Otherwise the reasons, one a line, and the question. Clearing the chart
// leaves a recording running, so a recording alone asks only on Close.
QString DiscardQuestion(DiscardAction action, const WorkInProgress& work);

}  // namespace kelvara::ui
