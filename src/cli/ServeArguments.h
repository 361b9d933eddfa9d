#pragma once
// `kelvara-cli serve`'s command line. Pure. Every listening address is checked here, so that a
// front that would reach other machines without --allow-remote is refused before anything listens.
#include <optional>
#include <string>
#include <vector>

#include "cli/BoardOptions.h"
#include "remote/ListenAddress.h"
#include "remote/MqttSettings.h"

namespace kelvara::cli {

struct ServeArguments {
    BoardOptions board;
    remote::ListenAddress scpi{"127.0.0.1", 5025, true};
    remote::ListenAddress http{"127.0.0.1", 8080, true};
    std::optional<remote::BrokerAddress> mqtt;  // --mqtt; no publisher without it
    double mqttInterval = 0;                    // seconds between telemetry messages; 0: each line
    std::string mqttCa;                         // --mqtt-ca, for mqtts
    std::optional<std::string> mqttCredentials; // --mqtt-credentials FILE (read when serve starts)
    std::optional<std::string> name;  // --name; the board's serial number when not given
    bool allowRemote = false;
    bool leaveBench = false;          // keep the setpoints and regulators as they are at the end
};

// nullopt with the reason in `error` on bad usage, a non-loopback address without --allow-remote
// among them (the message names --allow-remote).
std::optional<ServeArguments> ParseServeArguments(const std::vector<std::string>& args, std::string* error);

// A front's address option: the address, or a failure on the reader naming the option.
std::optional<remote::ListenAddress> TakeListenAddress(const std::string& option, const std::string& value,
                                                       std::string* error);
// The refusal of a non-loopback address without --allow-remote, naming the option; empty when fine.
std::string RemoteRefusal(const std::string& option, const remote::ListenAddress& address, bool allowRemote);

std::string ServeUsage();

}  // namespace kelvara::cli
