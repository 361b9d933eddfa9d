/*
 * Keeps every registered subcommand in one list sorted by name; CommandRegistrar objects fill it
 * during static initialisation, and Commands() reads it.
 */
#include "cli/CliCommand.h"

#include <algorithm>

namespace kelvara::cli {
namespace {

// A function-local static is built on first use, so registrars in other files can call it
// regardless of their initialisation order.
std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

}  // namespace

void RegisterCommand(CliCommand command) {
    auto& commands = Registry();
    commands.push_back(std::move(command));
    std::sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) { return a.name < b.name; });
}

const std::vector<CliCommand>& Commands() { return Registry(); }

}  // namespace kelvara::cli
