/*
 * Marker text is key=value lines written by FormatBenchMarker and read back by ParseBenchMarker.
 * WriteBenchMarker formats it and stores it through a temporary file and a rename, ReadBenchMarker
 * reads a bounded amount and parses it, and RemoveBenchMarker deletes it. FullRestoreCommands and
 * LeftoverMarkerText build the restore list and the warning from the same fields, and
 * BenchMarkerPath places the file beside the diagnostic log.
 */
#include "measure/BenchMarker.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "measure/LoadCommand.h"
#include "platform/DiagLog.h"

namespace kelvara::measure {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMarkerBytes = 16 * 1024;

template <typename T>
std::string Shortest(T value) {
    char buffer[40];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool ParseFloat(std::string_view text, float& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text fails the parse: "25.5C" is rejected.
    return ec == std::errc() && end == text.data() + text.size();
}

// A line break inside a value would add a line to the marker and change how it parses.
bool OneLine(const std::string& value) { return value.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::string FormatBenchMarker(const BenchMarker& m) {
    std::string text = "program=" + m.program + "\nstarted=" + m.started + "\nboard=" + m.board +
                       "\nhot_set_C=" + Shortest(m.before.hotSetC) + "\ncold_set_C=" + Shortest(m.before.coldSetC) +
                       "\nhot_running=" + (m.before.hotRunning ? "1" : "0") + "\ncold_running=" +
                       (m.before.coldRunning ? "1" : "0") + "\ncontrol=" + m.control + "\n";
    // One line per command, in order; parsing appends them back in the same order.
    for (const std::string& c : m.restore) text += "restore=" + c + "\n";
    return text;
}

std::optional<BenchMarker> ParseBenchMarker(std::string_view text) {
    BenchMarker m;
    // Eight required keys take bits 1 to 128, so a complete marker reaches 255. A repeated key
    // overwrites the earlier value.
    int seen = 0;  // bit per required key
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // Empty lines, such as the one after the final line break, are skipped.
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        // A non-empty line without '=' makes the whole text invalid.
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        auto flag = [&](bool& out, int bit) {
            // Only exactly "0" or "1" is accepted; anything else fails the parse.
            if (value != "0" && value != "1") return false;
            out = value == "1";
            seen |= bit;
            return true;
        };
        bool ok = true;
        if (key == "program") m.program = value, seen |= 1;
        else if (key == "started") m.started = value, seen |= 2;
        else if (key == "board") m.board = value, seen |= 4;
        else if (key == "hot_set_C") ok = ParseFloat(value, m.before.hotSetC), seen |= 8;
        else if (key == "cold_set_C") ok = ParseFloat(value, m.before.coldSetC), seen |= 16;
        else if (key == "hot_running") ok = flag(m.before.hotRunning, 32);
        else if (key == "cold_running") ok = flag(m.before.coldRunning, 64);
        else if (key == "control") m.control = value, seen |= 128;
        else if (key == "restore") m.restore.emplace_back(value);
        if (!ok) return std::nullopt;
    }
    // Missing any required key, or having no restore command, means the text is not a whole
    // marker.
    if (seen != 255 || m.restore.empty()) return std::nullopt;
    return m;
}

std::vector<std::string> FullRestoreCommands(const BenchSettings& before, bool setpointsMoved, const std::string& control) {
    // Switching the load off comes first in every case.
    std::vector<std::string> commands{kLoadOffCommand};
    if (setpointsMoved) {
        commands.push_back(SetpointCommand(0, before.hotSetC));
        commands.push_back(SetpointCommand(1, before.coldSetC));
        commands.push_back(RegulatorCommand(0, before.hotRunning));
        commands.push_back(RegulatorCommand(1, before.coldRunning));
    }
    // Only "local" adds a command; "PC" and "unknown" add none.
    if (control == "local") commands.push_back(kLocalModeCommand);
    return commands;
}

std::string LeftoverMarkerText(const BenchMarker& m) {
    char before[200];
    // snprintf cuts a text longer than the 200-byte buffer.
    std::snprintf(before, sizeof before, "HOT setpoint %s C, regulator %s; COLD setpoint %s C, regulator %s; %s control",
                  Shortest(m.before.hotSetC).c_str(), m.before.hotRunning ? "running" : "stopped",
                  Shortest(m.before.coldSetC).c_str(), m.before.coldRunning ? "running" : "stopped", m.control.c_str());
    std::string text = "the run of " + m.program + " on this board, started " + m.started +
                       ", did not end cleanly: the load may still be on and the bench not as it was.\n"
                       "  before that run: " + std::string(before) + "\n  to put it back, send:";
    for (const std::string& c : m.restore) text += " \"" + c + "\"";
    return text;
}

std::string BenchMarkerPath(const std::string& board) {
    const std::string log = DiagLog::FilePath();
    // With no log path there is no state folder, and the empty path makes ReadBenchMarker and
    // RemoveBenchMarker do nothing.
    if (log.empty()) return {};
    std::string name;
    // Anything but letters, digits, '-' and '.' becomes '_': board "FT12 AB/1" gives
    // "running-FT12_AB_1.marker".
    for (char c : board) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    return (fs::path(log).parent_path() / ("running-" + name + ".marker")).string();
}

bool WriteBenchMarker(const std::string& path, const BenchMarker& marker, std::string* error) {
    for (const std::string* v : {&marker.program, &marker.started, &marker.board, &marker.control})
        if (!OneLine(*v)) {
            *error = "a marker value holds a line break";
            return false;
        }
    std::error_code ec;
    // Errors are ignored here; mkstemp below reports it if the folder is still missing.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string temp = path + ".XXXXXX";
    // mkstemp replaces the six X's in place with a unique suffix and creates the file exclusively,
    // so two writers never share a temporary.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    const std::string text = FormatBenchMarker(marker);
    // A short write or a failed fsync fails the whole write; the data reaches the disk before the
    // rename makes it visible.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // close runs even after a failed write, so the descriptor is released on every path.
    ok = ::close(fd) == 0 && ok;
    // rename replaces any existing marker in one step.
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
}

std::optional<BenchMarker> ReadBenchMarker(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // O_NOFOLLOW refuses a symbolic link at the path and O_NONBLOCK keeps a FIFO there from
    // blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text(kMaxMarkerBytes, '\0');
    // One read call of at most 16 KiB; only what it returns is parsed.
    const ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    // An empty file or a read error gives no marker.
    if (n <= 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return ParseBenchMarker(text);
}

void RemoveBenchMarker(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

std::string UtcNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace kelvara::measure
