/*
 * Keeps an SQLite runs table of HistoryRun summaries keyed by folder path, with a tab-separated
 * list of added folders beside it. Open keeps a file whose meta version matches; otherwise it
 * deletes the file, makes the schema and fills it through Refresh. Add reads one folder, stores
 * its row and appends it to the list. Refresh merges folders from the table, the list and the
 * sessions root, then rereads or drops each within one transaction. Query reads rows back in the
 * kColumns order that Store binds.
 */
#include "measure/HistoryIndex.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include "measure/SessionFiles.h"

namespace kelvara::measure {
namespace {

namespace fs = std::filesystem;

// Open keeps an existing file only when its meta version equals this; any other value or a failed
// query makes it delete and rebuild the file.
constexpr int kSchemaVersion = 1;

// The columns in the order Store binds them and Query reads them.
constexpr const char* kColumns =
    "folder, start_utc, module_id, source, steps, dT_min_K, dT_max_K, R_ohm, u_R_ohm, S_V_per_K, "
    "u_S_V_per_K, K_W_per_K, u_K_W_per_K, ZT, u_ZT, Pmax_W, u_Pmax_W, flags, unreadable";

// The list sits beside the index file, so losing that file loses no added folder.
fs::path FolderListPath(const fs::path& index) { return index.parent_path() / "history-folders.txt"; }

}  // namespace

fs::path DefaultHistoryPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "kelvara" / "history.sqlite";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/kelvara/history.sqlite";
    return {};
}

bool HistoryIndex::Open(const fs::path& path, const fs::path& sessionsRoot) {
    path_ = path;
    sessionsRoot_ = sessionsRoot;
    rebuilt_ = false;
    error_.clear();
    if (path.empty()) {
        error_ = "no folder for the history: neither XDG_DATA_HOME nor HOME is set";
        return false;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const bool existed = fs::exists(path, ec);
    if (existed && db_.Open(path.string())) {
        // A file that is not a database, or one of another layout, fails here.
        if (auto check = db_.Prepare("SELECT version FROM meta"); check && check->Step() && check->Int(0) == kSchemaVersion)
            return true;
    }
    db_.Close();
    // The old file is deleted before reopening, so a corrupt or foreign file is replaced, not
    // reused.
    if (existed) fs::remove(path, ec);
    if (!db_.Open(path.string()) || !MakeSchema()) {
        error_ = "cannot make the history index " + path.string() + ": " + db_.Error();
        return false;
    }
    rebuilt_ = true;
    // A new index is refilled at once from the folder list and the sessions root.
    return Refresh();
}

bool HistoryIndex::MakeSchema() {
    return db_.Exec("CREATE TABLE meta (version INTEGER NOT NULL);"
                    "CREATE TABLE runs (folder TEXT PRIMARY KEY, start_utc TEXT, module_id TEXT, source TEXT, "
                    "steps INTEGER, dT_min_K REAL, dT_max_K REAL, R_ohm REAL, u_R_ohm REAL, S_V_per_K REAL, "
                    "u_S_V_per_K REAL, K_W_per_K REAL, u_K_W_per_K REAL, ZT REAL, u_ZT REAL, Pmax_W REAL, "
                    "u_Pmax_W REAL, flags TEXT, unreadable TEXT);"
                    "CREATE INDEX runs_by_module ON runs (module_id, start_utc);") &&
           db_.Exec("INSERT INTO meta (version) VALUES (" + std::to_string(kSchemaVersion) + ")");
}

bool HistoryIndex::Store(const HistoryRun& run) {
    auto insert = db_.Prepare(std::string("INSERT OR REPLACE INTO runs (") + kColumns +
                              ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    if (!insert) {
        error_ = db_.Error();
        return false;
    }
    insert->Bind(1, run.folder).Bind(2, run.startUtc).Bind(3, run.moduleId).Bind(4, run.source);
    insert->Bind(5, static_cast<std::int64_t>(run.steps)).Bind(6, run.dTMinK).Bind(7, run.dTMaxK);
    // Parameters 8 to 17 take value/uncertainty pairs for R, S, K, ZT and Pmax, matching kColumns.
    int index = 8;
    for (const HistoryFigure* f : {&run.rOhm, &run.sVPerK, &run.kWPerK, &run.zt, &run.pmaxW}) {
        insert->Bind(index++, f->value);
        insert->Bind(index++, f->u);
    }
    insert->Bind(18, run.flags).Bind(19, run.unreadable);
    if (!insert->Run()) {
        error_ = insert->Error();
        return false;
    }
    return true;
}

bool HistoryIndex::Remember(const std::string& folder, const std::string& source) {
    // Scans the whole list on each call; a folder already listed is not appended again and keeps
    // its first source.
    for (const auto& [known, _] : KnownFolders())
        if (known == folder) return true;
    // One line per folder, appended whole: a rebuild needs nothing else from the lost index.
    std::ofstream list(FolderListPath(path_), std::ios::app);
    // Source goes before the tab so that KnownFolders, splitting at the first tab, reads back a
    // folder containing tabs whole.
    list << source << '\t' << folder << '\n';
    if (!list.flush()) {
        error_ = "cannot write " + FolderListPath(path_).string();
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> HistoryIndex::KnownFolders() {
    std::vector<std::pair<std::string, std::string>> folders;
    std::ifstream list(FolderListPath(path_));
    for (std::string line; std::getline(list, line);) {
        const auto tab = line.find('\t');
        // Lines without a tab or without a folder are skipped; an empty source is kept and later
        // guessed by ReadHistoryFolder.
        if (tab != std::string::npos && tab + 1 < line.size()) folders.emplace_back(line.substr(tab + 1), line.substr(0, tab));
    }
    return folders;
}

bool HistoryIndex::Add(const fs::path& folder, const std::string& source) {
    if (!db_.IsOpen()) {
        error_ = "the history index is not open";
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error_ = folder.string() + ": not a folder";
        return false;
    }
    const HistoryRun run = ReadHistoryFolder(folder, source);
    // The folder enters the list only after its row is stored; an unreadable folder is stored too,
    // with its reason.
    return Store(run) && Remember(run.folder, source);
}

bool HistoryIndex::Refresh() {
    if (!db_.IsOpen()) {
        error_ = "the history index is not open";
        return false;
    }
    std::map<std::string, std::string> folders;  // folder -> source ("" when to be guessed)
    if (auto all = db_.Prepare("SELECT folder, source FROM runs"))
        while (all->Step()) folders[all->Text(0)] = all->Text(1);
    for (const auto& [folder, source] : KnownFolders()) folders[folder] = source;
    std::error_code ec;
    if (!sessionsRoot_.empty() && fs::is_directory(sessionsRoot_, ec))
        for (const fs::directory_entry& entry : fs::directory_iterator(sessionsRoot_, ec))
            if (entry.is_directory(ec)) folders[ReadHistoryFolder(entry.path()).folder] = "window";

    if (!db_.Exec("BEGIN")) {
        error_ = db_.Error();
        return false;
    }
    auto drop = db_.Prepare("DELETE FROM runs WHERE folder = ?1");
    bool ok = drop != nullptr;
    for (const auto& [folder, source] : folders) {
        if (!ok) break;
        // Folders still on disk are reread and replaced and vanished ones deleted; the first
        // failure ends the loop and rolls everything back.
        if (fs::is_directory(folder, ec)) ok = Store(ReadHistoryFolder(folder, source));
        else ok = drop->Bind(1, folder).Run();
    }
    if (!ok) {
        if (error_.empty()) error_ = db_.Error();
        db_.Exec("ROLLBACK");
        return false;
    }
    return db_.Exec("COMMIT") || (error_ = db_.Error(), false);
}

bool HistoryIndex::Rebuild() {
    // With the table emptied, Refresh can find folders only through the folder list and the
    // sessions root; any others drop out of the index.
    if (!db_.Exec("DELETE FROM runs")) {
        error_ = db_.Error();
        return false;
    }
    return Refresh();
}

std::vector<HistoryRun> HistoryIndex::Query(const HistoryFilter& filter) {
    std::vector<HistoryRun> runs;
    // Dates compare as text: start_utc is ISO 8601, so "2026-12-17" < "2026-12-17T..." < "2026-12-18".
    auto select = db_.Prepare(std::string("SELECT ") + kColumns +
                              " FROM runs WHERE (?1 = '' OR module_id = ?1) AND (?2 = '' OR start_utc >= ?2)"
                              " AND (?3 = '' OR start_utc < ?3 || 'T99') ORDER BY start_utc DESC, folder");
    if (!select) {
        error_ = db_.Error();
        return runs;
    }
    // An empty filter field makes its condition true; until is compared with 'T99' appended, so a
    // start at any hour of that day falls inside.
    select->Bind(1, filter.moduleId).Bind(2, filter.sinceDate).Bind(3, filter.untilDate);
    while (select->Step()) {
        HistoryRun run;
        run.folder = select->Text(0);
        run.startUtc = select->Text(1);
        run.moduleId = select->Text(2);
        run.source = select->Text(3);
        run.steps = static_cast<int>(select->Int(4));
        run.dTMinK = select->Real(5);
        run.dTMaxK = select->Real(6);
        int column = 7;
        for (HistoryFigure* f : {&run.rOhm, &run.sVPerK, &run.kWPerK, &run.zt, &run.pmaxW}) {
            f->value = select->Real(column++);
            f->u = select->Real(column++);
        }
        run.flags = select->Text(17);
        run.unreadable = select->Text(18);
        runs.push_back(std::move(run));
    }
    // Rows read before a failing step are still returned; the error is only recorded.
    if (!select->Error().empty()) error_ = select->Error();
    return runs;
}

std::string RecordInHistory(const fs::path& folder, const std::string& source) {
    HistoryIndex index;
    // A fresh index each call: Open may rebuild the whole index from the folders before this one
    // is added.
    if (!index.Open(DefaultHistoryPath(), SessionsRoot()) || !index.Add(folder, source))
        return "not put in the module history: " + index.Error();
    return {};
}

}  // namespace kelvara::measure
