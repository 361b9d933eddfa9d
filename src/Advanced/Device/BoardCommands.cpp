/*
 * Builds the board's parameterised commands by joining fixed prefixes with the caller's numbers or
 * text, without range checks.
 */
#include "Advanced/Device/BoardCommands.h"

#include <cstdio>

namespace kelvara::board {

std::string LoadCommand(int position) {
    if (position == 0) return std::string(kLoadOff);
    char hex[8];
    // Only the low byte is sent: position 300 (0x12C) gives "06 0 2 00 2C", and 256 gives "06 0 2
    // 00 00", not the load-off text.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(position) & 0xFFu);
    return std::string("06 0 2 00 ") + hex;
}

std::string TelemetryCommand(int period) { return "02 " + std::to_string(period) + " 87FF"; }

std::string TelemetryStopCommand(int period) { return "02 " + std::to_string(period) + " 0"; }

std::string SetpointCommand(int side, std::string_view value) {
    return "30 " + std::to_string(side) + " , " + std::string(value);
}

std::string RegulatorCommand(int side, bool run) { return "30 " + std::to_string(side) + (run ? " 1" : " 0"); }

}  // namespace kelvara::board
