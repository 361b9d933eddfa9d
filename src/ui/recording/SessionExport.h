#pragma once
// The chart window's runs written for other programs: results.csv (one row per run) and
// points.csv (every point) in a folder the operator chose, the runs numbered as steps 1, 2, ...
// in the order they were measured.
//
// Files of those names already in the folder are kept as *.csv.bak, and each file appears only
// once it is complete, so a failed export loses neither the runs nor an earlier export.
#include <filesystem>
#include <string>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::recording {

struct SessionRun {
    measure::SweepRun run;
    measure::RunResults results;
};

// Empty on success, otherwise what went wrong (the file and the system's reason).
std::string ExportSession(const std::filesystem::path& folder, const std::vector<SessionRun>& runs);

}  // namespace kelvara::recording
