#pragma once
// What the operator chose in "Remote access...": which fronts, their addresses, and whether other
// computers may reach them. Off by default and loopback only; kept in the window's settings file.
// Pure (no Qt): the checks and the status line's words.
#include <optional>
#include <string>
#include <vector>

#include "remote/BenchFronts.h"
#include "remote/ControlLock.h"

namespace kelvara::ui {

struct RemoteAccessSettings {
    bool enabled = false;
    bool scpi = true;
    std::string scpiAddress = "127.0.0.1:5025";
    bool http = true;
    std::string httpAddress = "127.0.0.1:8080";
    bool mqtt = false;
    std::string mqttUrl = "mqtt://127.0.0.1:1883";
    bool allowRemote = false;  // "Allow other computers": addresses outside the loopback
};

// The fronts the settings ask for, or nothing with one reason per faulty field (naming it). An
// address other machines reach needs allowRemote, as kelvara-cli serve's --allow-remote; the
// token is left for the caller.
std::optional<remote::FrontsChoice> ChooseFronts(const RemoteAccessSettings& settings, std::vector<std::string>* problems);

// "Remote: 2 clients, control: a remote client"; "Remote: off"; with the fronts that could not
// start named first ("Remote: SCPI could not listen: ...").
std::string RemoteStatusText(bool running, int clients, remote::ControlLock::Holder holder,
                             const std::vector<remote::FrontStart>& starts);

}  // namespace kelvara::ui
