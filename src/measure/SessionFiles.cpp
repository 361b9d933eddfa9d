/*
 * Creates a session folder and routes one run's writes into it. Open claims a fresh folder and
 * opens the streamed result files through ResultFiles. A single sweep grows a SweepRun point by
 * point as step 1. run.json and module.csv are written whole through RunFolderFiles. Error reports
 * this class's own reason first, falling back to that of ResultFiles.
 */
#include "measure/SessionFiles.h"

#include <cstdlib>
#include <system_error>

#include "measure/ModuleOverTemperature.h"
#include "measure/RunFolderFiles.h"

namespace kelvara::measure {

namespace fs = std::filesystem;

fs::path SessionsRoot() {
    // XDG_DATA_HOME wins over HOME, and a variable set to an empty string counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "kelvara" / "sessions";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/kelvara/sessions";
    return {};
}

std::string SessionFolderName(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

bool SessionFiles::Open(const fs::path& root, std::time_t now) {
    // Close comes first so a reopen leaves no earlier files open. The folder is then cleared so a
    // failure below leaves IsOpen false.
    Close();
    folder_.clear();
    error_.clear();
    if (root.empty()) {
        error_ = "no folder for the session's files: neither XDG_DATA_HOME nor HOME is set";
        return false;
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) {
        error_ = "cannot create the folder " + root.string() + ": " + ec.message();
        return false;
    }
    const std::string name = SessionFolderName(now);
    // create_directory claims a name only when nobody has it yet: two consoles never share a folder.
    for (int n = 1; n < 100 && folder_.empty(); ++n) {
        const fs::path candidate = root / (n == 1 ? name : name + "_" + std::to_string(n));
        if (fs::create_directory(candidate, ec)) folder_ = candidate;
        else if (ec) break;
    }
    if (folder_.empty()) {
        error_ = "cannot create a session folder in " + root.string() + (ec ? ": " + ec.message() : std::string());
        return false;
    }
    // The folder stays on disk, but IsOpen turns false. error_ stays empty, so Error() gives the
    // reason from files_.
    if (!files_.Open(folder_.string())) {
        folder_.clear();
        return false;
    }
    return true;
}

const std::string& SessionFiles::Error() const { return error_.empty() ? files_.Error() : error_; }

bool SessionFiles::WritePlan(const CampaignPlan& plan) {
    return WritePlanFile((folder_ / "plan.json").string(), plan, &error_);
}

void SessionFiles::BeginSweep(Source source, int couples, double hotSetC, double coldSetC) {
    growing_ = SweepRun{};
    growing_.source = source;
    growing_.couples = couples;
    growing_.hotSetC = hotSetC;
    growing_.coldSetC = coldSetC;
}

bool SessionFiles::AddSweepPoint(const SweepPoint& point) {
    growing_.points.push_back(point);
    // The index is that of the point just pushed. Every sweep point is written as step 1.
    return files_.AddPoint(1, growing_, growing_.points.size() - 1);
}

bool SessionFiles::EndSweep(const SweepRun& run, const RunResults& results) {
    return files_.AddResults(1, run, results);
}

bool SessionFiles::BeginRecord(RunRecord record) {
    record_ = std::move(record);
    return BeginRunRecord(folder_.string(), record_, &error_);
}

bool SessionFiles::EndRecord(const std::vector<RunResults>& results) {
    return EndRunRecord(folder_.string(), record_, results, &error_);
}

bool SessionFiles::EndCampaignRecord(const std::vector<RunResults>& steps) {
    // run.json is ended first and whatever happens. module.csv is written only when there are
    // steps, and the result is true only if both writes succeed.
    const bool recorded = EndRecord(steps);
    return (steps.empty() ||
            WriteFolderFile(folder_.string(), "module.csv", ModuleCsvText(ModuleOverTemperature(steps)), &error_)) &&
           recorded;
}

}  // namespace kelvara::measure
