/*
 * Finds which process holds an flock on a file and describes it. FlockHolder stats the path and
 * hands /proc/locks with the file's device numbers and inode to FlockHolderIn, which scans line by
 * line for a matching FLOCK entry. ProcessDescription reads /proc/<pid>/cmdline, and
 * ProgramFromCmdline turns it into the program's base name, maybe its first argument, and the pid.
 * The helpers split on blanks, parse whole fields and cap how much of a file is read.
 */
#include "platform/LockHolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace kelvara {
namespace {

// Runs of spaces and tabs count as one separator and empty fields are never produced, so "a  b\t"
// gives two fields.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

template <typename T>
bool Number(std::string_view text, T& value, int base) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    // Stops once 1 MiB is reached, though the last read may add up to 4 KiB more; a file that
    // cannot be opened gives empty text.
    while (in && text.size() < (1u << 20)) {
        in.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

}  // namespace

std::optional<pid_t> FlockHolderIn(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode) {
    while (!procLocks.empty()) {
        const std::size_t eol = procLocks.find('\n');
        const std::string_view line = procLocks.substr(0, eol);
        procLocks = eol == std::string_view::npos ? std::string_view() : procLocks.substr(eol + 1);
        // "1: FLOCK  ADVISORY  WRITE 4242 00:17:12 0 EOF"
        const std::vector<std::string_view> f = Fields(line);
        // Waiter lines have "->" as their second field, so they are skipped here along with other
        // lock kinds.
        if (f.size() < 6 || f[1] != "FLOCK") continue;
        // Field 5 is "major:minor:inode" with hexadecimal device numbers and a decimal inode, e.g.
        // "00:17:12" gives major 0, minor 23, inode 12.
        const std::string_view id = f[5];
        const std::size_t c1 = id.find(':');
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : id.find(':', c1 + 1);
        if (c2 == std::string_view::npos) continue;
        unsigned maj = 0, min = 0;
        unsigned long ino = 0;
        pid_t pid = 0;
        if (!Number(id.substr(0, c1), maj, 16) || !Number(id.substr(c1 + 1, c2 - c1 - 1), min, 16) ||
            !Number(id.substr(c2 + 1), ino, 10) || !Number(f[4], pid, 10))
            continue;
        if (maj == major && min == minor && ino == inode && pid > 0) return pid;
    }
    return std::nullopt;
}

std::optional<pid_t> FlockHolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // major and minor split st_dev the same way /proc/locks prints it.
    return FlockHolderIn(ReadSmallFile("/proc/locks"), major(st.st_dev), minor(st.st_dev), st.st_ino);
}

std::string ProgramFromCmdline(std::string_view cmdline, pid_t pid) {
    std::vector<std::string_view> args;
    while (!cmdline.empty()) {
        const std::size_t nul = cmdline.find('\0');
        args.push_back(cmdline.substr(0, nul));
        cmdline = nul == std::string_view::npos ? std::string_view() : cmdline.substr(nul + 1);
    }
    std::string text;
    // E.g. "/usr/bin/kelvara-cli\0campaign\0" gives "kelvara-cli campaign"; a first argument
    // starting with '-' is left out, and the trailing NUL adds no empty argument.
    if (!args.empty() && !args[0].empty()) {
        const std::size_t slash = args[0].rfind('/');
        text = std::string(slash == std::string_view::npos ? args[0] : args[0].substr(slash + 1));
        if (args.size() > 1 && !args[1].empty() && args[1].front() != '-') text += " " + std::string(args[1]);
        // Control characters from another program's command line are not echoed as they are.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    const std::string process = "process " + std::to_string(pid);
    // An empty or unreadable command line gives just "process 1234".
    return text.empty() ? process : text + " (" + process + ")";
}

std::string ProcessDescription(pid_t pid) {
    return ProgramFromCmdline(ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline"), pid);
}

}  // namespace kelvara
