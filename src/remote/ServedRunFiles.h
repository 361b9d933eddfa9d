#pragma once
// The folder of a run started remotely, so that no client's run is lost with the client: like the
// window's, a session folder of its own under measure::SessionsRoot() with results.csv and
// points.csv growing as the run goes, run.json at the start and again at the end, and for a
// campaign plan.json and module.csv. Opened on the caller's thread before the engine starts; the
// engine's thread writes the rest, then nobody.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "measure/BenchSession.h"
#include "measure/CampaignPlan.h"
#include "measure/RunRecord.h"
#include "measure/SessionFiles.h"

namespace kelvara::remote {

struct RunFilesPlace {
    std::filesystem::path root = measure::SessionsRoot();
    std::string software;  // "kelvara <version>", for run.json
};

class ServedRunFiles {
public:
    // A new folder with run.json in it; nothing, with the reason, when it cannot be written.
    static std::unique_ptr<ServedRunFiles> Open(const RunFilesPlace& place, const measure::BoardIdentity& board,
                                                const measure::CampaignPlan* plan, std::string* error);

    const std::string& Folder() const { return folder_; }
    // For a run the engine refused after the folder was made: takes back the files Open wrote and
    // then the folder, unless something else has appeared in it meanwhile (that is kept, and so
    // is the folder). Only before any engine was given these files.
    void Discard();
    // For a campaign's engine, which writes its steps' points and rows itself.
    measure::ResultFiles* CampaignFiles() { return &files_.Results(); }

    void BeginSweep(measure::Source source, int couples, double hotSetC, double coldSetC);
    void AddSweepPoint(const measure::SweepPoint& point);
    // The results row of a sweep that has points, and run.json with its end.
    void EndSweep(const measure::SweepRun& run);
    // module.csv from the steps' results, and run.json with the end.
    void EndCampaign(const std::vector<measure::RunResults>& steps);

    // The first write that failed, empty while every one went through.
    const std::string& Error() const { return error_; }

private:
    void Finish(const std::vector<measure::RunResults>& results);
    void Note(bool ok, const std::string& why);
    void Remember();

    measure::SessionFiles files_;
    std::string folder_;
    std::string error_;
};

}  // namespace kelvara::remote
