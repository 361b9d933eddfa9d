#pragma once
// The module history: every result folder Kelvara wrote, indexed in an SQLite file
// ($XDG_DATA_HOME/kelvara/history.sqlite) so that runs of different days are listed together. The
// folders stay the truth: a missing or unreadable index is rebuilt from them, a folder gone from
// disk drops out, a folder that no longer reads is listed as unreadable. Beside the index, a plain
// list of the folders added (history-folders.txt) lets a rebuild find folders outside the sessions
// folder. Not thread-safe: one owner; several processes may share the file (SQLite locks it).
#include <filesystem>
#include <string>
#include <vector>

#include "files/SqliteDb.h"
#include "measure/HistoryFolder.h"

namespace kelvara::measure {

// $XDG_DATA_HOME/kelvara/history.sqlite (~/.local/share/...); empty when neither is set.
std::filesystem::path DefaultHistoryPath();

struct HistoryFilter {
    std::string moduleId;   // exact; "" for every module
    std::string sinceDate;  // "YYYY-MM-DD", inclusive; "" for no bound
    std::string untilDate;  // "YYYY-MM-DD", inclusive
};

class HistoryIndex {
public:
    // Opens the index at `path`; when it is missing or unreadable it is made anew and rebuilt from
    // the folders (`sessionsRoot` and the folders added earlier). False with the reason in Error()
    // when not even a new one can be made.
    bool Open(const std::filesystem::path& path, const std::filesystem::path& sessionsRoot);
    bool Rebuilt() const { return rebuilt_; }

    // Reads `folder` and puts it in the index (again, when it was there). False with the reason.
    bool Add(const std::filesystem::path& folder, const std::string& source = {});
    // Reads every known folder again and each new folder under the sessions folder; drops the
    // folders gone from disk.
    bool Refresh();
    // Forgets the index and reads every known folder anew.
    bool Rebuild();

    // Newest first.
    std::vector<HistoryRun> Query(const HistoryFilter& filter);

    const std::string& Error() const { return error_; }

private:
    bool MakeSchema();
    bool Store(const HistoryRun& run);
    bool Remember(const std::string& folder, const std::string& source);
    std::vector<std::pair<std::string, std::string>> KnownFolders();  // (folder, source)

    SqliteDb db_;
    std::filesystem::path path_, sessionsRoot_;
    bool rebuilt_ = false;
    std::string error_;
};

// What a writer calls when its run has ended: `folder` put in the default index. "" when done, else
// why not; a run's files never depend on it (a later listing finds the folder in any case when it
// is a session folder, and --add puts any other one in).
std::string RecordInHistory(const std::filesystem::path& folder, const std::string& source);

}  // namespace kelvara::measure
