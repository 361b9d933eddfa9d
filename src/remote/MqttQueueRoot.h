#pragma once
// Where the MQTT results wait for the broker: $XDG_STATE_HOME/kelvara/mqtt-queue
// (~/.local/state/... by default), private to this user and kept across runs, so that rows a
// broker never acknowledged go out with the next start.
#include <filesystem>
#include <optional>
#include <string>

namespace kelvara::remote {

// Made (0700) when missing; nullopt with the reason, naming the folder, when it cannot be.
std::optional<std::filesystem::path> MqttQueueRoot(std::string* error);

}  // namespace kelvara::remote
