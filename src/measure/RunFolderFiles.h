#pragma once
// The files of a result folder that are written whole rather than streamed: run.json (at the
// start, and again with the end time) and a campaign's module.csv.
#include <string>
#include <vector>

#include "measure/BenchSession.h"
#include "measure/RunRecord.h"

namespace kelvara::measure {

// The board as it reported itself: its USB serial number, shunts ("41") and sensor factors.
BoardRecord BoardRecordOf(const BoardIdentity& board);

// Writes `text` to DIR/NAME through a temporary file renamed over it, so a reader never sees half
// a file; false with the reason.
bool WriteFolderFile(const std::string& folder, const std::string& name, const std::string& text, std::string* error);

// FOLDER/run.json of a run that starts now (the software line filled in when empty), and again
// when it ends (the end time, and why any results column is empty). Every program's result folder
// is traced through these two, so that a report of any of them has the same block.
bool BeginRunRecord(const std::string& folder, RunRecord& record, std::string* error);
bool EndRunRecord(const std::string& folder, RunRecord& record, const std::vector<RunResults>& results,
                  std::string* error);

}  // namespace kelvara::measure
