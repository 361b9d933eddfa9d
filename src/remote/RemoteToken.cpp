/*
 * Keeps the secret that remote clients must present. LoadOrCreateRemoteToken makes a fresh random
 * token file with an exclusive create, or reads back the one already there through ReadToken,
 * refusing a file with group or other permission bits or with malformed contents. TokenMatches
 * compares a client's text against the loaded token.
 */
#include "remote/RemoteToken.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kelvara::remote {
namespace {

constexpr std::size_t kTokenBytes = 32;

// Accepts exactly 64 characters, all lower-case hex; upper-case digits are rejected.
bool IsTokenText(const std::string& text) {
    if (text.size() != 2 * kTokenBytes) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::optional<std::string> ReadToken(int fd, const std::string& path, std::string* error) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        *error = Reason("cannot look at", path);
        return std::nullopt;
    }
    // Any group or other bit fails, even execute: mode 0644 is reported as 644.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        *error = "the token file " + path + " may be read by other users (mode " + mode + "); make it private with chmod 600";
        return std::nullopt;
    }
    char buffer[256];
    // A single read of at most 256 bytes; a valid file, 64 digits and a newline, fits in it.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
        *error = Reason("cannot read", path);
        return std::nullopt;
    }
    std::string text(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!IsTokenText(text)) {
        *error = "the token file " + path + " holds no token (64 lower-case hex digits); delete it to make a new one";
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::string RemoteTokenPath(const std::string& configHome) {
    return (std::filesystem::path(configHome) / "kelvara" / "remote-token").string();
}

std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

std::optional<std::string> LoadOrCreateRemoteToken(const std::string& path, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) {
        *error = "cannot make the folder of " + path + ": " + ec.message();
        return std::nullopt;
    }
    // O_EXCL: of two programs starting at once, one makes the file and the other reads it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        unsigned char bytes[kTokenBytes];
        // On failure the empty file is removed, so the next start tries again instead of refusing
        // a file with no token.
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            *error = Reason("no random bytes for", path);
            ::close(fd);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        static const char kHex[] = "0123456789abcdef";
        std::string token;
        for (unsigned char b : bytes) {
            // High nibble first: byte 0xa7 becomes a7.
            token += kHex[b >> 4];
            token += kHex[b & 15];
        }
        const std::string line = token + "\n";
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            *error = Reason("cannot write", path);
            ::unlink(path.c_str());
            return std::nullopt;
        }
        return token;
    }
    if (errno != EEXIST) {
        *error = Reason("cannot make", path);
        return std::nullopt;
    }
    // O_NOFOLLOW makes the open fail when the path is a symbolic link.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = Reason("cannot open", path);
        return std::nullopt;
    }
    auto token = ReadToken(fd, path, error);
    ::close(fd);
    return token;
}

bool TokenMatches(const std::string& given, const std::string& expected) {
    // The loop always runs over the expected token's length and only ORs differences, so the time
    // does not depend on where the texts first differ. A length mismatch starts as a difference,
    // and an empty expected token never matches.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0 && !expected.empty();
}

}  // namespace kelvara::remote
