#pragma once
// Runs written for other programs: results.csv (one row per run) and points.csv (every point) in
// a folder the operator chose, the runs numbered as steps 1, 2, ... in the order they were
// measured, and plan.json, the campaign that measures them again; or a result folder copied to
// another.
//
// Files of those names already in the folder are kept as numbered backups (results.bak,
// results.1.bak, ...), and each file appears only once it is complete, so neither a failed export
// nor any number of later ones loses the runs or an earlier export.
#include <filesystem>
#include <string>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

struct SessionRun {
    SweepRun run;
    RunResults results;
};

// Empty on success, otherwise what went wrong (the file and the system's reason).
std::string ExportSession(const std::filesystem::path& folder, const std::vector<SessionRun>& runs);

// results.csv, points.csv and plan.json (those of them that exist) of folder `from` into `to`,
// with the same rules. Empty on success, otherwise what went wrong.
std::string CopyResultFolder(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kelvara::measure
