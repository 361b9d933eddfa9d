/*
 * Marks a run that ended early. The stopped-at note is appended to the row's first cell (the
 * label), and the incomplete flag is placed ahead of any flags in the last cell.
 */
#include "ui/recording/IncompleteRun.h"

namespace kelvara::recording {

std::string IncompleteNote(int taken, int planned) {
    if (planned <= 0) return " (stopped at " + std::to_string(taken) + " points)";
    return " (stopped at " + std::to_string(taken) + " of " + std::to_string(planned) + " points)";
}

void MarkIncomplete(std::vector<TableCell>& row, int taken, int planned) {
    if (row.empty()) return;
    row.front().text += IncompleteNote(taken, planned);
    TableCell& flags = row.back();
    // An empty flags cell becomes just the flag; otherwise "incomplete;" is put in front.
    flags.text = flags.text.empty() ? kIncompleteFlag : std::string(kIncompleteFlag) + ";" + flags.text;
}

}  // namespace kelvara::recording
