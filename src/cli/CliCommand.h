#pragma once
// kelvara-cli's subcommands. Each lives in a file of its own and registers itself with a static
// CommandRegistrar, so adding a subcommand touches no shared table.
#include <string>
#include <vector>

namespace kelvara::cli {

// Exit codes every subcommand keeps.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the measurement or the connection failed (reason printed)
inline constexpr int kExitUsage = 2;    // bad usage (message and a pointer to --help printed)

struct CliCommand {
    std::string name;     // "sweep"
    std::string summary;  // one line for the command list
    std::string usage;    // the full --help text of the subcommand
    int (*run)(const std::vector<std::string>& args) = nullptr;  // arguments after the name
};

void RegisterCommand(CliCommand command);
const std::vector<CliCommand>& Commands();

struct CommandRegistrar {
    explicit CommandRegistrar(CliCommand command) { RegisterCommand(std::move(command)); }
};

}  // namespace kelvara::cli
