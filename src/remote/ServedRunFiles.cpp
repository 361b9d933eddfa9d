/*
 * Keeps a served run's files in a fresh folder: Open creates it, writes the plan when there is one
 * and begins the run record, removing what it made on any failure. The sweep calls then write
 * points and results, and EndSweep or EndCampaign closes the files, ends the record and adds the
 * folder to history. Write failures do not stop the run; Note keeps only the first one and logs
 * it.
 */
#include "remote/ServedRunFiles.h"

#include "measure/HistoryIndex.h"
#include "measure/RunAnalysis.h"
#include "measure/RunFolderFiles.h"
#include "platform/DiagLog.h"

namespace kelvara::remote {

namespace {

// What Open leaves in a new folder, and nothing else.
constexpr const char* kOpenedFiles[] = {"results.csv", "points.csv", "plan.json", "run.json"};

}  // namespace

std::unique_ptr<ServedRunFiles> ServedRunFiles::Open(const RunFilesPlace& place, const measure::BoardIdentity& board,
                                                     const measure::CampaignPlan* plan, std::string* error) {
    auto files = std::unique_ptr<ServedRunFiles>(new ServedRunFiles);
    if (!files->files_.Open(place.root)) {
        *error = "cannot keep the run's files: " + files->files_.Error();
        return nullptr;
    }
    files->folder_ = files->files_.Folder().string();
    measure::RunRecord record;
    record.software = place.software;
    record.board = measure::BoardRecordOf(board);
    // Without a plan no plan.json is written and the record carries no module or mounting.
    if (plan) {
        record.module = plan->module;
        record.mounting = plan->mounting;
        record.planJson = measure::PlanToJson(*plan);
        if (!files->files_.WritePlan(*plan)) {
            *error = "cannot keep the run's plan in " + files->folder_ + ": " + files->files_.Error();
            // Once the folder exists, every later failure in Open removes it again, so no
            // half-started run is left.
            files->Discard();
            return nullptr;
        }
    }
    if (!files->files_.BeginRecord(std::move(record))) {
        *error = files->files_.Error();
        files->Discard();
        return nullptr;
    }
    return files;
}

void ServedRunFiles::Discard() {
    // Closed first so the files are released before they are removed; errors from remove go into
    // ec and are ignored.
    files_.Close();
    const std::filesystem::path folder(folder_);
    std::error_code ec;
    for (const char* name : kOpenedFiles) std::filesystem::remove(folder / name, ec);
    // remove() takes a folder only when it is empty: anything another hand put there stays.
    std::filesystem::remove(folder, ec);
}

void ServedRunFiles::Note(bool ok, const std::string& why) {
    // Only the first failure is kept and logged; later ones, and every success, leave error_ as it
    // is.
    if (ok || !error_.empty()) return;
    error_ = why;
    // The run goes on (the board is mid-sweep); the log and the folder's own state tell the rest.
    DiagLog::SendValue("remote: the run's files in " + folder_, why);
}

void ServedRunFiles::BeginSweep(measure::Source source, int couples, double hotSetC, double coldSetC) {
    files_.BeginSweep(source, couples, hotSetC, coldSetC);
}

void ServedRunFiles::AddSweepPoint(const measure::SweepPoint& point) {
    Note(files_.AddSweepPoint(point), "cannot write points.csv: " + files_.Error());
}

void ServedRunFiles::EndSweep(const measure::SweepRun& run) {
    std::vector<measure::RunResults> results;
    // A sweep with no points is not analyzed and ends its record with an empty result list.
    if (!run.points.empty()) {
        results.push_back(measure::AnalyzeRun(run));
        Note(files_.EndSweep(run, results.back()), "cannot write results.csv: " + files_.Error());
    }
    Finish(results);
}

void ServedRunFiles::EndCampaign(const std::vector<measure::RunResults>& steps) {
    files_.Close();
    const bool recorded = files_.EndCampaignRecord(steps);
    Note(recorded, files_.Error());
    Remember();
}

void ServedRunFiles::Finish(const std::vector<measure::RunResults>& results) {
    files_.Close();
    const bool recorded = files_.EndRecord(results);
    Note(recorded, files_.Error());
    Remember();
}

void ServedRunFiles::Remember() {
    std::string why;
    // Not a fault of the run's files: the folder is still there for `kelvara-cli history --add`.
    if (why = measure::RecordInHistory(folder_, "serve"); !why.empty()) DiagLog::SendValue("remote: " + folder_, why);
}

}  // namespace kelvara::remote
