/*
 * Parses and prints ADDRESS:PORT for a listener, tells loopback peers apart through inet_pton, and
 * cleans bench names. Only numeric addresses pass; nothing is resolved.
 */
#include "remote/ListenAddress.h"

#include <arpa/inet.h>

#include <charconv>

namespace kelvara::remote {

std::optional<ListenAddress> ParseListenAddress(const std::string& text, std::string* error) {
    // The last colon splits, so IPv6 keeps its own colons: "[::1]:5025" gives host "[::1]" and
    // port "5025" before the brackets are stripped.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        *error = "'" + text + "' is not ADDRESS:PORT";
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    // from_chars must consume the whole text, so "50x" or a sign fails, and a value too large for
    // unsigned gives an error code.
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port > 65535) {
        *error = "'" + portText + "' in '" + text + "' is not a port number (0-65535)";
        return std::nullopt;
    }
    ListenAddress a{host, static_cast<std::uint16_t>(port), false};
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) != 1 && ::inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
        *error = "'" + host + "' in '" + text + "' is not a numeric IPv4 or IPv6 address";
        return std::nullopt;
    }
    a.loopback = IsLoopbackPeer(host);
    return a;
}

bool IsLoopbackPeer(const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    // In host order the top byte is the first octet, so any 127.x.y.z counts.
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // In ::ffff:a.b.c.d the IPv4 octets are bytes 12 to 15, so byte 12 is the first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string ListenAddressText(const std::string& host, std::uint16_t port) {
    // Any colon means IPv6, which needs brackets to keep the port's colon apart.
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string SanitizeBenchName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Replaced byte by byte, so the length stays the same and each byte of a multi-byte UTF-8
        // character becomes its own "_".
        if (!keep) c = '_';
    }
    return out;
}

}  // namespace kelvara::remote
