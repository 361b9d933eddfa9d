#include "platform/VirtualPorts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".port";

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool ValidName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool ValidValue(std::string_view value) {
    return value.find_first_of("\r\n", 0) == std::string_view::npos && value.find('\0') == std::string_view::npos;
}

bool ParseLocation(std::string_view text, std::uint32_t* location) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *location, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// Creates each missing level with mode 0700. Under a shared parent such as /tmp a directory of
// ours must really be ours: no symlink planted by someone else, owned by us, closed to others.
bool EnsurePrivateDirectory(const fs::path& dir) {
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureOwnedTmpDirectory(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return false;
    return true;
}

bool PrepareDirectory(const fs::path& dir) {
    // The default under /tmp: /tmp/kelvara-<uid>/ports; its first level is checked for ownership.
    const fs::path parent = dir.parent_path();
    const std::string parentName = parent.filename().string();
    if (parent.parent_path() == "/tmp" && parentName == "kelvara-" + std::to_string(::getuid())) {
        if (!EnsureOwnedTmpDirectory(parent))
            return false;
        return EnsureOwnedTmpDirectory(dir);
    }
    return EnsurePrivateDirectory(dir);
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

std::optional<VirtualPortEntry> ParseVirtualPort(std::string_view text) {
    VirtualPortEntry entry;
    bool havePath = false;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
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
    if (!ValidName(name) || !ValidValue(entry.description) || !ValidValue(entry.serial) ||
        !ValidValue(entry.path) || entry.path.empty())
        return {};
    const fs::path dir = VirtualPortsDirectory(directory);
    if (!PrepareDirectory(dir))
        return {};

    const fs::path target = dir / (std::string(name) + std::string(kSuffix));
    std::string temp = (dir / ("." + std::string(name) + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return {};
    const std::string text = FormatVirtualPort(entry);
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
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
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
    return ::unlink(target.c_str()) == 0;
}

std::optional<VirtualPortEntry> ReadVirtualPort(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto entry = ParseVirtualPort(text.str());
    if (entry)
        entry->file = file;
    return entry;
}

std::vector<VirtualPortEntry> ListVirtualPorts(const std::string& directory) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(VirtualPortsDirectory(directory), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > kSuffix.size() && name.front() != '.' && name.ends_with(kSuffix))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<VirtualPortEntry> entries;
    for (const auto& file : files) {
        if (auto entry = ReadVirtualPort(file))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace kelvara
