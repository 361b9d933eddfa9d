#pragma once
// Which board a subcommand talks to, and how long it waits for it to appear. Every subcommand that
// needs the bench takes these options.
#include <cstdint>
#include <optional>
#include <string>

#include "cli/ArgReader.h"

namespace kelvara::cli {

struct BoardOptions {
    std::string description = "KM7240 A";
    std::optional<std::string> serial;     // chooses the board by serial number
    std::optional<std::uint32_t> location; // by USB location; the serial number wins when both are given
    double timeoutSeconds = 10;            // for the connection and the first telemetry
    // At the end: how long a board that went away is awaited to switch the load off and put the
    // bench back, and whether a board found under local control is handed back to it.
    double reconnectWaitSeconds = 30;
    bool leaveControlMode = false;
};

// Consumes one board option at the reader's cursor; false when the current argument is none of them
// (errors go to the reader).
bool TakeBoardOption(ArgReader& reader, BoardOptions& options);

// The lines --help shows for them.
std::string BoardOptionsUsage();

}  // namespace kelvara::cli
