/*
 * Parses the broker URL, reads the broker credentials file and builds a bench's topic names.
 * ParseBrokerUrl accepts only a scheme, a host and an optional port, so credentials never sit in a
 * URL. ReadCredentialsFile opens the file once, checks its owner and mode through that same
 * descriptor, then reads key=value lines.
 */
#include "remote/MqttSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

#include "platform/PrivateFolder.h"

namespace kelvara::remote {
namespace {

std::optional<BrokerAddress> Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* error) {
    BrokerAddress address;
    std::string_view rest;
    if (url.starts_with("mqtt://")) {
        rest = url.substr(7);
    } else if (url.starts_with("mqtts://")) {
        rest = url.substr(8);
        address.tls = true;
        // mqtts uses 8883 unless the URL names a port; mqtt keeps the port BrokerAddress starts
        // with.
        address.port = 8883;
    } else {
        return Fail(error, "broker URL must start with mqtt:// or mqtts://");
    }
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.find('@') != std::string_view::npos)
        return Fail(error, "broker URL must not hold a user or password: give them with --mqtt-credentials FILE");
    if (rest.find_first_of("/?#") != std::string_view::npos) return Fail(error, "broker URL must have no path");
    std::string_view port;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Fail(error, "broker URL has an unclosed [ in its address");
        address.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return Fail(error, "broker URL has text after its address");
            port = rest.substr(1);
            if (port.empty()) return Fail(error, "broker URL has an empty port");
        }
    } else {
        // Without brackets the first colon splits, so an IPv6 address needs brackets or its rest
        // fails as a port.
        const std::size_t colon = rest.find(':');
        address.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty()) return Fail(error, "broker URL has an empty port");
        }
    }
    if (address.host.empty()) return Fail(error, "broker URL has no host");
    if (!port.empty()) {
        int p = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
        // Port 0 is refused here, unlike a listen address.
        if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535)
            return Fail(error, "broker port must be a number from 1 to 65535");
        address.port = p;
    }
    return address;
}

std::optional<BrokerCredentials> ReadCredentialsFile(const std::string& path, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<BrokerCredentials> {
        if (error) *error = "credentials file " + path + " " + reason;
        return std::nullopt;
    };
    // Opened first and examined through the descriptor, so that what was checked is what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("cannot be opened: " + std::generic_category().message(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail("cannot be examined");
    }
    if (std::string distrust = FileDistrust(st, ::geteuid()); !distrust.empty()) {
        ::close(fd);
        return fail(distrust);
    }
    // Any group or other permission bit fails: 0640 is refused, while 0600 and 0400 pass.
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        char mode[8];
        // Four octal digits including the special bits, such as "0644".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail(std::string("may be read by others (mode ") + mode + "): make it 0600 with chmod 600");
    }
    std::string text;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 16384) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);

    BrokerCredentials credentials;
    bool haveUser = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // Files with CRLF line ends work: the "\r" is dropped.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // A later line overrides an earlier one; other lines are ignored, values are kept as
        // written, and the password may be empty or absent.
        if (line.starts_with("username=")) {
            credentials.username = std::string(line.substr(9));
            haveUser = true;
        } else if (line.starts_with("password=")) {
            credentials.password = std::string(line.substr(9));
        }
        start = end + 1;
    }
    // A username= line with an empty value counts as missing.
    if (!haveUser || credentials.username.empty()) return fail("has no username= line");
    return credentials;
}

// For example, the name "bench1" gives kelvara/bench1/status, kelvara/bench1/telemetry,
// kelvara/bench1/results and kelvara/bench1/campaign.
MqttTopics TopicsFor(std::string_view name) {
    const std::string base = "kelvara/" + std::string(name) + "/";
    return {base + "status", base + "telemetry", base + "results", base + "campaign"};
}

}  // namespace kelvara::remote
