#include "platform/DiagLog.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "kelvara.log";
constexpr const char* kBackupName = "kelvara.log.bak";

struct State {
    std::mutex mutex;
    std::string directory;  // empty: default
    std::shared_ptr<spdlog::logger> logger;
    bool triedOpen = false;
    DiagLog::Observer observer;
};

State& state() {
    static State s;
    return s;
}

std::string defaultDirectory() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return std::string(xdg) + "/kelvara";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/kelvara";
    return "/tmp/kelvara-state";
}

std::string directoryLocked(State& s) { return s.directory.empty() ? defaultDirectory() : s.directory; }

// Opens the file lazily; a folder that cannot be created leaves the logger off (messages still
// reach the observer), since diagnostics must never stop the console.
void openLocked(State& s, bool truncate) {
    s.triedOpen = true;
    s.logger.reset();
    try {
        const fs::path dir = directoryLocked(s);
        std::error_code ec;
        fs::create_directories(dir, ec);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((dir / kFileName).string(), truncate);
        s.logger = std::make_shared<spdlog::logger>("kelvara-diag", sink);
        s.logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%t] %v");
        s.logger->flush_on(spdlog::level::trace);
    } catch (const std::exception&) {
        s.logger.reset();
    }
}

void emit(DiagMessage message) {
    State& s = state();
    DiagLog::Observer observer;
    {
        std::lock_guard lock(s.mutex);
        if (!s.triedOpen) openLocked(s, false);
        if (s.logger) {
            std::string line = "kind " + std::to_string(message.kind) + ": " + message.text;
            if (message.hasValue) line += " = " + message.value;
            s.logger->info(line);
        }
        observer = s.observer;
    }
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
    std::lock_guard lock(s.mutex);
    s.logger.reset();
    const fs::path dir = directoryLocked(s);
    std::error_code ec;
    if (fs::exists(dir / kFileName, ec)) fs::rename(dir / kFileName, dir / kBackupName, ec);
    openLocked(s, true);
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
    return (fs::path(directoryLocked(s)) / kFileName).string();
}

void DiagLog::SetObserver(Observer observer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.observer = std::move(observer);
}

}  // namespace kelvara
