// kelvara-cli list: every board this machine can reach, found the ways the console finds one, so a
// user can see which --description/--serial/--location to give before anything is opened.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "measure/ReachableBoards.h"

namespace kelvara::cli {
namespace {

using BoardRow = measure::ReachableBoard;

// Gives the location as upper-case hex with a 0x prefix, so 418 becomes "0x1A2"; sixteen bytes
// hold the widest 32-bit value, "0xFFFFFFFF" with its terminator, so the text is never cut.
std::string Location(std::uint32_t location) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(location));
    return text;
}

void PrintText(const std::vector<BoardRow>& rows) {
    // With no board the message names both places searched, rather than printing a header over an
    // empty table.
    if (rows.empty()) {
        std::printf("no board found (kernel ttys under /sys, virtual ports in %s)\n", measure::VirtualPortsFolder().c_str());
        return;
    }
    // Columns are left-aligned to fixed widths; a longer value pushes the later columns right
    // instead of being cut.
    std::printf("%-20s %-12s %-10s %-13s %s\n", "description", "serial", "location", "backend", "device");
    for (const BoardRow& r : rows)
        std::printf("%-20s %-12s %-10s %-13s %s\n", r.description.c_str(), r.serial.c_str(), Location(r.location).c_str(),
                    r.backend.c_str(), r.device.c_str());
}

void PrintJson(const std::vector<BoardRow>& rows) {
    // An empty list still gives {"boards": []}, so a script reading the output always finds the
    // key.
    nlohmann::json boards = nlohmann::json::array();
    for (const BoardRow& r : rows)
        boards.push_back({{"description", r.description},
                          {"serial", r.serial},
                          {"location", r.location},
                          {"backend", r.backend},
                          {"device", r.device}});
    std::printf("%s\n", nlohmann::json{{"boards", boards}}.dump(2).c_str());
}

std::string ListUsage() {
    return "Usage: kelvara-cli list [--json]\n"
           "Lists every board found, through the kernel's USB-serial ttys and the virtual ports of\n"
           "simulators (KELVARA_PORTS_DIR): description, serial number, location, backend and device.\n"
           "Opens none of them.\n\n"
           "  --json   one JSON object {\"boards\": [...]} instead of the table\n\n"
           "Exit codes: 0 done (also when none is found), 2 bad usage.\n";
}

// The first argument other than --json ends the command with exit 2 before any search; a repeated
// --json is accepted.
int RunList(const std::vector<std::string>& args) {
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json") {
            json = true;
            continue;
        }
        std::fprintf(stderr, "kelvara-cli list: unknown option '%s'; see 'kelvara-cli list --help'.\n", a.c_str());
        return kExitUsage;
    }
    const std::vector<BoardRow> rows = measure::FindReachableBoards();
    if (json)
        PrintJson(rows);
    else
        PrintText(rows);
    // Exit 0 whether or not a board was found, as the usage text says.
    return kExitOk;
}

// Registered during static initialisation, so ListUsage() is built then, before main runs.
const CommandRegistrar registrar({"list", "every board found: description, serial, location, backend", ListUsage(),
                                  RunList});

}  // namespace
}  // namespace kelvara::cli
