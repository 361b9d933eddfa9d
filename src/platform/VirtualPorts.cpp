/*
 * Reads and writes the port announcement files: one key=value file per device, all in a single
 * folder. Writers validate the entry, prepare the folder (private levels under /tmp, plain mkdir
 * elsewhere), and replace the target through a temporary file and a rename. Readers open the
 * folder as a descriptor and check it, then open each entry relative to that descriptor without
 * following links, cap its size and parse it. Complaints go through ReportOnce, so repeated
 * listings log each distinct message once per process.
 */
#include "platform/VirtualPorts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/DiagLog.h"
#include "platform/PrivateFolder.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".port";

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Rejects empty names, names with a slash or NUL, and names starting with a dot. Dot names would
// be hidden among the temporary files and skipped by the listing.
bool ValidName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool ValidValue(std::string_view value) {
    // FormatVirtualPort writes each value on its own line, so a CR or LF in a value would start
    // another key=value line when the file is parsed.
    return value.find_first_of("\r\n", 0) == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

bool ParseLocation(std::string_view text, std::uint32_t* location) {
    int base = 10;
    // Only a prefix followed by at least one character switches to base 16: "0x1F" gives 31. "0x"
    // alone has size 2 and stays decimal, so from_chars stops at 'x' and the end check fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *location, base);
    // The end check rejects trailing characters such as "12 ". An out-of-range value comes back
    // through ec, and from_chars accepts no sign or leading whitespace for an unsigned target.
    return ec == std::errc() && end == text.data() + text.size();
}

// An entry is a few short lines; anything much larger is not one.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// The link monitor lists the folder twice a second: each distinct complaint is logged once a run.
void ReportOnce(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        // insert's second member is false when the text is already in the set, so only the first
        // caller with a given text reaches the log. The send itself happens outside the lock.
        if (!reported.insert(text).second) return;
    }
    DiagLog::Send(text);
}

// Creates each missing level with mode 0700.
bool CreateLevels(const fs::path& dir) {
    fs::path partial;
    // Walks the path from its first component outward: "/a/b" tries "/", "/a" and "/a/b". Existing
    // levels fail with EEXIST and keep their mode.
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The ports folder, opened, when it can be trusted: whoever may write into it decides which tty
// the console opens and so where the operator's commands go. -1 when it is missing or not to be
// trusted (said once in the diagnostic log).
int OpenTrustedFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that does not exist yet is not logged; any other open failure is reported.
        if (errno != ENOENT)
            ReportOnce("virtual ports: folder " + dir + " skipped: cannot be opened (" +
                       std::generic_category().message(errno) + ")");
        return -1;
    }
    struct stat st {};
    // The folder is examined through the opened descriptor, so later listings and openat calls use
    // the very folder that was judged. An empty reason from FolderDistrust lets it through.
    std::string why = ::fstat(fd, &st) != 0 ? "cannot be examined" : FolderDistrust(st, ::geteuid());
    if (!why.empty()) {
        ::close(fd);
        ReportOnce("virtual ports: folder " + dir + " skipped: it " + why);
        return -1;
    }
    return fd;
}

// Creates the folder, or checks the existing one, so that the console will read what is
// registered there. Under /tmp, /tmp/kelvara-<uid> must be ours as well: someone else's could
// swap the ports folder inside it.
bool PrepareDirectory(const fs::path& dir) {
    const fs::path parent = dir.parent_path();
    const std::string parentName = parent.filename().string();
    // Only the default /tmp/kelvara-<uid>/ports layout gets the private-folder treatment for both
    // levels. Any other folder is created level by level and then judged by OpenTrustedFolder.
    if (parent.parent_path() == "/tmp" && parentName == "kelvara-" + std::to_string(::getuid())) {
        for (const fs::path& level : {parent, dir}) {
            if (std::string why = EnsurePrivateFolder(level); !why.empty()) {
                ReportOnce("virtual ports: folder " + level.string() + " not used: it " + why);
                return false;
            }
        }
    } else if (!CreateLevels(dir)) {
        return false;
    }
    // The prepared folder is checked the same way the readers check it, so registration fails
    // rather than write where the console would skip the file.
    const int fd = OpenTrustedFolder(dir.string());
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// One entry file of an open, trusted folder; a file is trusted when it is a regular file of ours
// (a symbolic link is not followed).
std::optional<VirtualPortEntry> ReadEntryAt(int dirFd, const std::string& dir, const std::string& name) {
    const std::string file = (fs::path(dir) / name).string();
    // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps open from blocking on a
    // FIFO before the fstat checks run.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            ReportOnce("virtual ports: file " + file + " skipped: it is a symbolic link");
        return std::nullopt;  // otherwise gone since the listing
    }
    struct stat st {};
    std::string why = ::fstat(fd, &st) != 0 ? "cannot be examined" : FileDistrust(st, ::geteuid());
    // The fstat size is checked before reading. The read loop below also stops before the text
    // passes kMaxEntryBytes, in case the file grows meanwhile.
    if (why.empty() && static_cast<std::size_t>(st.st_size) > kMaxEntryBytes)
        why = "is too large for an entry (" + std::to_string(st.st_size) + " bytes)";
    if (!why.empty()) {
        ::close(fd);
        ReportOnce("virtual ports: file " + file + " skipped: it " + why);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 is end of file. A read error other than EINTR, or a chunk that would push the
        // text past the limit, also ends the loop, and the text read so far is parsed.
        if (n <= 0 || text.size() + static_cast<std::size_t>(n) > kMaxEntryBytes)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto entry = ParseVirtualPort(text);
    if (entry)
        entry->file = file;
    return entry;
}

}  // namespace

std::string VirtualPortsDirectory(const std::string& directory) {
    if (!directory.empty())
        return directory;
    if (std::string fromEnv = EnvOrEmpty("KELVARA_PORTS_DIR"); !fromEnv.empty())
        return fromEnv;
    if (std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR"); !runtime.empty())
        return (fs::path(runtime) / "kelvara" / "ports").string();
    return "/tmp/kelvara-" + std::to_string(::getuid()) + "/ports";
}

std::string FormatVirtualPort(const VirtualPortEntry& entry) {
    std::ostringstream out;
    out << "description=" << entry.description << '\n'
        << "serial=" << entry.serial << '\n'
        << "location=" << entry.location << '\n'
        << "path=" << entry.path << '\n';
    return out.str();
}

// For example, "path=/dev/pts/7\r\nlocation=0x10\n" gives path /dev/pts/7 and location 16. A
// repeated key overwrites the earlier value, so a later empty "path=" clears havePath and rejects
// the entry.
std::optional<VirtualPortEntry> ParseVirtualPort(std::string_view text) {
    VirtualPortEntry entry;
    bool havePath = false;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is still read: substr(0, npos) takes the rest of the text,
        // and text becomes empty.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        // A non-empty line without '=' rejects the whole entry, whereas a line with an unknown key
        // is ignored.
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "description") {
            entry.description = value;
        } else if (key == "serial") {
            entry.serial = value;
        } else if (key == "location") {
            if (!ParseLocation(value, &entry.location))
                return std::nullopt;
        } else if (key == "path") {
            entry.path = value;
            havePath = !value.empty();
        }
    }
    if (!havePath)
        return std::nullopt;
    return entry;
}

std::string RegisterVirtualPort(const VirtualPortEntry& entry, std::string_view name,
                                const std::string& directory) {
    // Validation comes before any filesystem work, so a bad name or value never creates the
    // folder.
    if (!ValidName(name) || !ValidValue(entry.description) || !ValidValue(entry.serial) ||
        !ValidValue(entry.path) || entry.path.empty())
        return {};
    const fs::path dir = VirtualPortsDirectory(directory);
    if (!PrepareDirectory(dir))
        return {};

    const fs::path target = dir / (std::string(name) + std::string(kSuffix));
    // The temporary name starts with a dot, so ListVirtualPorts never reads a half-written file.
    // It sits in the same folder, so rename replaces the target in one step.
    std::string temp = (dir / ("." + std::string(name) + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return {};
    const std::string text = FormatVirtualPort(entry);
    // mkstemp creates the file with mode 0600; it is widened to 0644 before any data is written.
    bool ok = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // close runs even after a failed write, so the descriptor is never left open, and a failing
    // close also fails the registration.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed and an existing target is left as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return target.string();
}

bool UnregisterVirtualPort(std::string_view name, const std::string& directory) {
    if (!ValidName(name))
        return false;
    const fs::path target = fs::path(VirtualPortsDirectory(directory)) / (std::string(name) + std::string(kSuffix));
    // unlink's result covers both cases: false when the file is absent and false when it cannot be
    // removed.
    return ::unlink(target.c_str()) == 0;
}

std::optional<VirtualPortEntry> ReadVirtualPort(const std::string& file) {
    const fs::path path(file);
    // A bare file name is taken relative to the current directory, which must then pass the same
    // folder checks.
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    const int dirFd = OpenTrustedFolder(dir);
    if (dirFd < 0)
        return std::nullopt;
    auto entry = ReadEntryAt(dirFd, dir, path.filename().string());
    ::close(dirFd);
    // The path stored by ReadEntryAt is replaced with the caller's spelling: "x.port" stays
    // "x.port" instead of "./x.port".
    if (entry)
        entry->file = file;
    return entry;
}

std::vector<VirtualPortEntry> ListVirtualPorts(const std::string& directory) {
    const std::string dir = VirtualPortsDirectory(directory);
    const int dirFd = OpenTrustedFolder(dir);
    if (dirFd < 0)
        return {};
    // The listing reads a duplicate: closedir() closes the descriptor it was given.
    DIR* listing = ::fdopendir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    std::vector<std::string> names;
    if (listing != nullptr) {
        while (const dirent* item = ::readdir(listing)) {
            const std::string_view name = item->d_name;
            // The size test excludes a file named just ".port". Names starting with a dot, the
            // temporary files among them, are left out.
            if (name.size() > kSuffix.size() && name.front() != '.' && name.ends_with(kSuffix))
                names.emplace_back(name);
        }
        ::closedir(listing);
    }
    // readdir returns names in no set order; sorting gives the documented order by file name.
    std::sort(names.begin(), names.end());
    std::vector<VirtualPortEntry> entries;
    for (const auto& name : names) {
        // Each name is opened relative to the checked descriptor, so every entry comes from the
        // folder that passed the checks.
        if (auto entry = ReadEntryAt(dirFd, dir, name))
            entries.push_back(std::move(*entry));
    }
    ::close(dirFd);
    return entries;
}

}  // namespace kelvara
