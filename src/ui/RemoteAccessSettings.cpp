/*
 * Checks the operator's settings front by front and builds the FrontsChoice, collecting one
 * problem per faulty field so every fault is reported at once. RemoteStatusText turns the fronts'
 * state into the status line's words.
 */
#include "ui/RemoteAccessSettings.h"

#include "remote/MqttSettings.h"

namespace kelvara::ui {
namespace {

// One problem for text that does not parse, another for a non-loopback address without
// allowRemote; both give nothing.
std::optional<remote::ListenAddress> Address(const char* front, const std::string& text, bool allowRemote,
                                             std::vector<std::string>* problems) {
    std::string why;
    auto address = remote::ParseListenAddress(text, &why);
    if (!address) {
        problems->push_back(std::string(front) + " address \"" + text + "\": " + why);
        return std::nullopt;
    }
    if (!address->loopback && !allowRemote) {
        problems->push_back(std::string(front) + " address " + text +
                            " reaches other computers; tick \"Allow other computers\" to serve them (they must then give the token)");
        return std::nullopt;
    }
    return address;
}

}  // namespace

std::optional<remote::FrontsChoice> ChooseFronts(const RemoteAccessSettings& s, std::vector<std::string>* problems) {
    remote::FrontsChoice choice;
    // Counted from here so problems already in the caller's list do not make this choice fail.
    const std::size_t before = problems->size();
    if (s.scpi) choice.scpi = Address("SCPI", s.scpiAddress, s.allowRemote, problems);
    if (s.http) choice.http = Address("HTTP", s.httpAddress, s.allowRemote, problems);
    if (s.mqtt) {
        std::string why;
        if (const auto broker = remote::ParseBrokerUrl(s.mqttUrl, &why)) {
            remote::MqttFrontOptions m;
            m.broker = *broker;
            choice.mqtt = std::move(m);
        } else {
            problems->push_back("MQTT broker \"" + s.mqttUrl + "\": " + why);
        }
    }
    if (problems->size() != before) return std::nullopt;
    // Reached only with no faulty field, which includes the case of no front ticked.
    if (!choice.scpi && !choice.http && !choice.mqtt) {
        problems->push_back("no front chosen: tick SCPI, HTTP or MQTT");
        return std::nullopt;
    }
    return choice;
}

std::string RemoteStatusText(bool running, int clients, remote::ControlLock::Holder holder,
                             const std::vector<remote::FrontStart>& starts) {
    std::string text;
    // Only the failed starts are named, joined by "; ".
    for (const remote::FrontStart& s : starts) {
        if (!s.error.empty()) text += (text.empty() ? "" : "; ") + s.name + " could not start: " + s.error;
    }
    // Stopped with no failures gives "Remote: off".
    if (!running) return "Remote: " + (text.empty() ? std::string("off") : text);
    std::string control = "free";
    if (holder == remote::ControlLock::kWindow) control = "this window";
    else if (holder != remote::ControlLock::kFree) control = "a remote client";
    return "Remote: " + (text.empty() ? std::string() : text + "; ") + std::to_string(clients) +
           (clients == 1 ? " client" : " clients") + ", control: " + control;
}

}  // namespace kelvara::ui
