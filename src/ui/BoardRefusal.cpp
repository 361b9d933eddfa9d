/*
 * Turns a board error answer into a status-line sentence. RefusalStatus finds the code through
 * ErrorCodeOfLine, the same reading the debug log uses, and RefusalReason words it. A line only
 * counts when the reader has already seen an error answer.
 */
#include "ui/BoardRefusal.h"

#include <cstdio>

#include "ui/ErrorCodes.h"

// The wording matches the debug log's ErrorCodeText table, without its parentheses.
std::string RefusalReason(unsigned code) {
    switch (code) {
    case 0x01: return "buffer overflow when entering the command";
    case 0x02: return "timeout when entering the command";
    case 0x04: return "access denied";
    case 0x08: return "unknown command";
    case 0x10: return "error reading EEPROM";
    case 0x20: return "receive buffer overflow";
    case 0x80: return "input voltage error";
    default: {
        char text[32];
        // Only the low byte is shown as two hex digits, so 0x40 gives "unknown error 40".
        std::snprintf(text, sizeof text, "unknown error %02X", code & 0xFFu);
        return text;
    }
    }
}

std::optional<std::string> RefusalStatus(std::string_view line, bool errorSeen, std::string_view command) {
    if (!errorSeen) return std::nullopt;
    const int code = ErrorCodeOfLine(line);
    // A negative code means the line holds no "ERROR-". A line whose digits are not hex gives 0
    // and so still reads as a refusal, with the reason "unknown error 00".
    if (code < 0) return std::nullopt;
    return "The board refused \"" + std::string(command) + "\": " + RefusalReason(static_cast<unsigned>(code));
}
