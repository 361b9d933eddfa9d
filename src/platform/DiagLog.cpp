#include "platform/DiagLog.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "platform/DiagLogProgram.h"
#include "platform/PrivateFolder.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;

struct State {
    std::mutex mutex;
    std::string directory;  // empty: default
    std::string program = "kelvara";
    std::shared_ptr<spdlog::logger> logger;
    bool triedOpen = false;
    DiagLog::Observer observer;
};

State& state() {
    static State s;
    return s;
}

struct Folder {
    fs::path path;
    bool shared = false;  // below the system's temporary folder, where anyone may create names
};

Folder defaultFolder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return {fs::path(xdg) / "kelvara", false};
    if (const char* home = std::getenv("HOME"); home && *home) return {fs::path(home) / ".local/state/kelvara", false};
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec || tmp.empty()) tmp = "/tmp";
    return {tmp / ("kelvara-" + std::to_string(::getuid())) / "state", true};
}

Folder folderLocked(State& s) { return s.directory.empty() ? defaultFolder() : Folder{s.directory, false}; }

std::string directoryLocked(State& s) { return folderLocked(s).path.string(); }

std::string fileNameLocked(const State& s) { return s.program + ".log"; }
std::string backupNameLocked(const State& s) { return s.program + ".log.bak"; }

// In the shared temporary folder another user could have made our folder first and put a link
// to one of our files where the log goes: both levels must be ours and closed to others. Empty
// when the folder may be used, otherwise the one line that says why the log stays off.
std::string prepareFolder(const Folder& folder) {
    std::error_code ec;
    if (!folder.shared) {
        fs::create_directories(folder.path, ec);
        return {};
    }
    for (const fs::path& level : {folder.path.parent_path(), folder.path}) {
        if (std::string why = EnsurePrivateFolder(level); !why.empty())
            return "diagnostic log off: folder " + level.string() + " " + why;
    }
    return {};
}

// Opens the file lazily; a folder that cannot be created leaves the logger off (messages still
// reach the observer), since diagnostics must never stop the console. Returns the reason when
// the folder is not to be trusted.
std::string openLocked(State& s, bool truncate) {
    s.triedOpen = true;
    s.logger.reset();
    const Folder folder = folderLocked(s);
    if (std::string why = prepareFolder(folder); !why.empty()) return why;
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder.path / fileNameLocked(s)).string(), truncate);
        s.logger = std::make_shared<spdlog::logger>("kelvara-diag", sink);
        s.logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%t] %v");
        s.logger->flush_on(spdlog::level::trace);
    } catch (const std::exception&) {
        s.logger.reset();
    }
    return {};
}

// Said once per opening: on standard error, since the file is not there to take it, and to the
// observer.
void reportUnusedFolder(const std::string& why, const DiagLog::Observer& observer) {
    std::fprintf(stderr, "kelvara: %s\n", why.c_str());
    if (observer) observer(DiagMessage{0, why, {}, false});
}

void emit(DiagMessage message) {
    State& s = state();
    DiagLog::Observer observer;
    std::string unusedFolder;
    {
        std::lock_guard lock(s.mutex);
        if (!s.triedOpen) unusedFolder = openLocked(s, false);
        if (s.logger) {
            std::string line = "kind " + std::to_string(message.kind) + ": " + message.text;
            if (message.hasValue) line += " = " + message.value;
            s.logger->info(line);
        }
        observer = s.observer;
    }
    if (!unusedFolder.empty()) reportUnusedFolder(unusedFolder, observer);
    if (observer) observer(message);
}

}  // namespace

void DiagLog::Send(std::string_view text) { emit({0, std::string(text), {}, false}); }

void DiagLog::SendValue(std::string_view text, std::string_view value) {
    emit({0, std::string(text), std::string(value), true});
}

void DiagLog::SendValue(std::string_view text, double value) {
    std::ostringstream os;
    os << value;
    emit({0, std::string(text), os.str(), true});
}

void DiagLog::SendValue(std::string_view text, long long value) {
    emit({0, std::string(text), std::to_string(value), true});
}

void DiagLog::SendValue(std::string_view text, bool value) {
    emit({0, std::string(text), value ? "True" : "False", true});
}

void DiagLog::SendKind(int kind, std::string_view text) { emit({kind, std::string(text), {}, false}); }

void DiagLog::Clear() {
    State& s = state();
    std::string unusedFolder;
    DiagLog::Observer observer;
    {
        std::lock_guard lock(s.mutex);
        s.logger.reset();
        const Folder folder = folderLocked(s);
        if (prepareFolder(folder).empty()) {
            std::error_code ec;
            const fs::path file = folder.path / fileNameLocked(s);
            if (fs::exists(file, ec)) fs::rename(file, folder.path / backupNameLocked(s), ec);
        }
        unusedFolder = openLocked(s, true);
        observer = s.observer;
    }
    if (!unusedFolder.empty()) reportUnusedFolder(unusedFolder, observer);
}

void SetDiagLogProgramName(const std::string& name) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.program = name.empty() ? std::string("kelvara") : name;
    s.logger.reset();
    s.triedOpen = false;
}

void DiagLog::SetDirectory(const std::string& directory) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.directory = directory;
    s.logger.reset();
    s.triedOpen = false;
}

std::string DiagLog::FilePath() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return (fs::path(directoryLocked(s)) / fileNameLocked(s)).string();
}

void DiagLog::SetObserver(Observer observer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.observer = std::move(observer);
}

}  // namespace kelvara
