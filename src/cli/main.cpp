// kelvara-cli: the bench from a shell. `kelvara-cli --help` lists the subcommands,
// `kelvara-cli <command> --help` documents one.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "platform/DiagLog.h"
#include "platform/DiagLogProgram.h"

namespace {

using kelvara::cli::Commands;

// Prints one row per registered command, with the name padded to ten columns, followed by the
// exit-code legend.
void PrintOverview(std::FILE* out) {
    std::fprintf(out,
                 "Usage: kelvara-cli <command> [options]\n"
                 "The KM7240 thermoelectric test bench from the command line.\n\nCommands:\n");
    for (const auto& c : Commands()) std::fprintf(out, "  %-10s %s\n", c.name.c_str(), c.summary.c_str());
    std::fprintf(out,
                 "\n'kelvara-cli <command> --help' documents a command.\n"
                 "Exit codes: 0 success, 1 measurement or connection failure, 2 bad usage.\n");
}

}  // namespace

int main(int argc, char** argv) {
    kelvara::SetDiagLogProgramName("kelvara-cli");
    const std::vector<std::string> args(argv + 1, argv + argc);
    // No arguments at all is a usage error, so the overview goes to stderr with kExitUsage. An
    // explicit help request below goes to stdout with kExitOk.
    if (args.empty()) {
        PrintOverview(stderr);
        return kelvara::cli::kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintOverview(stdout);
        return kelvara::cli::kExitOk;
    }
    // The first argument must match a command name exactly.
    for (const auto& c : Commands()) {
        if (c.name != args[0]) continue;
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        // A help flag anywhere after the name takes precedence. For example, "sweep --points 5
        // --help" prints sweep's usage and runs nothing.
        for (const auto& a : rest) {
            if (a == "--help" || a == "-h") {
                std::fputs(c.usage.c_str(), stdout);
                return kelvara::cli::kExitOk;
            }
        }
        // The command receives only the arguments after its name, and its return value becomes the
        // process exit code.
        return c.run(rest);
    }
    // Reached only when no command name matched.
    std::fprintf(stderr, "kelvara-cli: unknown command '%s'; see 'kelvara-cli --help'.\n", args[0].c_str());
    return kelvara::cli::kExitUsage;
}
