#pragma once
// The files of a run the window starts, written as it is taken into a session folder of its own:
// $XDG_DATA_HOME/kelvara/sessions/<yyyy-mm-dd_hh-mm-ss>/ (~/.local/share/... by default) with
// results.csv, points.csv, run.json and, for a campaign, plan.json and module.csv, as kelvara-cli
// writes them. A kill of
// the console keeps every point it had shown. Not thread-safe: the run's thread writes while it
// runs, the window's thread opens before and closes after.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/CampaignPlan.h"
#include "measure/ResultFiles.h"
#include "measure/RunAnalysis.h"
#include "measure/RunRecord.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

// Where session folders go; empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path SessionsRoot();
// The folder's name for a run started at `when`, in local time: 2026-12-17_15-12-48.
std::string SessionFolderName(std::time_t when);

class SessionFiles {
public:
    // Makes a new folder under `root` (a second run within the same second gets "_2", "_3", ...)
    // and opens results.csv and points.csv in it. False, with the reason in Error(), when it cannot.
    bool Open(const std::filesystem::path& root, std::time_t now = std::time(nullptr));
    bool IsOpen() const { return !folder_.empty(); }
    const std::filesystem::path& Folder() const { return folder_; }
    const std::string& Error() const;

    // For a campaign: its engine writes the rows itself.
    ResultFiles& Results() { return files_; }
    bool WritePlan(const CampaignPlan& plan);

    // For a single sweep, written as step 1: what its rows need to know of it, each point as it
    // comes, the results row at the end.
    void BeginSweep(Source source, int couples, double hotSetC, double coldSetC);
    bool AddSweepPoint(const SweepPoint& point);
    bool EndSweep(const SweepRun& run, const RunResults& results);

    // run.json: at the start with what the run rests on, and at the end (after Close) with the
    // end time and why any results column is empty; a campaign's module.csv with it.
    bool BeginRecord(RunRecord record);
    bool EndRecord(const std::vector<RunResults>& results);
    bool EndCampaignRecord(const std::vector<RunResults>& steps);

    void Close() { files_.Close(); }

private:
    RunRecord record_;
    std::filesystem::path folder_;
    ResultFiles files_;
    SweepRun growing_;
    std::string error_;
};

}  // namespace kelvara::measure
