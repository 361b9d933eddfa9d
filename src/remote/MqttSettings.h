#pragma once
// Where and how the MQTT publisher reaches the lab's broker: the broker's address from
// `--mqtt mqtt://host[:port]` or `mqtts://host[:port]`, the CA file for mqtts, the user and
// password from a file only its owner may read (a password on the command line would show in
// every process listing), and the topics under `kelvara/<name>/`.
#include <optional>
#include <string>
#include <string_view>

namespace kelvara::remote {

struct BrokerAddress {
    bool tls = false;
    std::string host;  // without brackets for an IPv6 address
    int port = 1883;
};

// The address, or nullopt with the reason in `error` (naming what is wrong with the URL).
std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* error);

struct BrokerCredentials {
    std::string username;
    std::string password;
};

// Reads "username=..." and "password=..." lines. Refused (nullopt, reason in `error`) unless the
// file is a regular file of this user that its group and others may not read or write (0600 or
// 0400).
std::optional<BrokerCredentials> ReadCredentialsFile(const std::string& path, std::string* error);

struct MqttTopics {
    std::string status, telemetry, results, campaign;
};

// "kelvara/<name>/status", ... The name must already be a topic level of its own (no '/', '+',
// '#'; serve makes it of A-Za-z0-9_-).
MqttTopics TopicsFor(std::string_view name);

}  // namespace kelvara::remote
