#pragma once
// The token a client from another machine must give before it may do anything but *IDN?:
// 32 random bytes as 64 hex digits in $XDG_CONFIG_HOME/kelvara/remote-token (~/.config when the
// variable is unset), made on first use with mode 0600 and kept from then on.
#include <optional>
#include <string>

namespace kelvara::remote {

// The file's path under the given configuration folder.
std::string RemoteTokenPath(const std::string& configHome);
// $XDG_CONFIG_HOME, or $HOME/.config.
std::string ConfigHome();

// Reads the token, or makes the file first when there is none. A file that other users may read
// or that holds no token of 64 hex digits is refused (nullopt, the reason in `error`), never
// silently replaced.
std::optional<std::string> LoadOrCreateRemoteToken(const std::string& path, std::string* error);

// Compares in time independent of where the texts differ.
bool TokenMatches(const std::string& given, const std::string& expected);

}  // namespace kelvara::remote
