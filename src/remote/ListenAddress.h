#pragma once
// Where a front listens, as given on the command line ("127.0.0.1:5025", "[::1]:5025",
// "0.0.0.0:5025"), and whether that is the loopback only. Pure.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvara::remote {

struct ListenAddress {
    std::string host;        // numeric IPv4 or IPv6 text, without brackets
    std::uint16_t port = 0;  // 0: the system chooses (tests)
    bool loopback = false;   // 127.0.0.0/8 or ::1; everything else reaches other machines
};

// nullopt with the reason for anything but a numeric address and a port 0..65535.
std::optional<ListenAddress> ParseListenAddress(const std::string& text, std::string* error);

// True for 127.0.0.0/8, ::1 and an IPv4 loopback address mapped into IPv6 ("::ffff:127.0.0.1").
bool IsLoopbackPeer(const std::string& address);

// "host:port" again, IPv6 in brackets.
std::string ListenAddressText(const std::string& host, std::uint16_t port);

// A bench's name for topics and pages: characters outside A-Za-z0-9_- become "_".
std::string SanitizeBenchName(const std::string& name);

}  // namespace kelvara::remote
