/*
 * Picks the state folder: XDG_STATE_HOME when it holds an absolute path, otherwise
 * HOME/.local/state. It creates that folder, then makes kelvara and kelvara/mqtt-queue below it
 * private, in that order.
 */
#include "remote/MqttQueueRoot.h"

#include <cstdlib>

#include "platform/PrivateFolder.h"

namespace kelvara::remote {

std::optional<std::filesystem::path> MqttQueueRoot(std::string* error) {
    std::filesystem::path state;
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') state = xdg;
    else state = std::filesystem::path(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "") / ".local/state";
    std::error_code ec;
    // A failure here is not reported on its own; the checks below give the reason.
    std::filesystem::create_directories(state, ec);
    for (const auto& folder : {state / "kelvara", state / "kelvara" / "mqtt-queue"}) {
        if (std::string why = EnsurePrivateFolder(folder); !why.empty()) {
            *error = "the MQTT results queue folder " + folder.string() + " " + why;
            return std::nullopt;
        }
    }
    return state / "kelvara" / "mqtt-queue";
}

}  // namespace kelvara::remote
