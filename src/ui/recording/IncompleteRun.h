#pragma once
// A run that ended before its last point (stopped, or failed) is a run all the same, but its
// figures rest on part of the curve: its row and legend entry say so.
#include <string>
#include <vector>

#include "ui/recording/RunTable.h"

namespace kelvara::recording {

inline constexpr const char* kIncompleteFlag = "incomplete";

// " (stopped at 4 of 10 points)" for the run's label; planned 0 when not known.
std::string IncompleteNote(int taken, int planned);

// The run's row (RunTableRow's cells) marked: the note after the label, the flag first among the
// flags.
void MarkIncomplete(std::vector<TableCell>& row, int taken, int planned);

}  // namespace kelvara::recording
