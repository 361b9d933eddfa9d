/*
 * Reads the board's "ERROR-" answers and explains them in the debug log. ErrorCodeOfLine extracts
 * the hex code, and ErrorCodeText words it. AnnotateReceivedLine ties the two together, but only
 * once the reader has flagged an error answer.
 */
#include "ui/ErrorCodes.h"

namespace {

// Gives -1 for anything that is not a hex digit, in either case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ErrorCodeText(unsigned code, std::string_view lastCommand) {
    switch (code) {
    case 0x01: return " (buffer overflow when entering the command)";
    case 0x02: return " (timeout when entering the command)";
    case 0x04: return " (access denied)";
    case 0x08: return std::string(" (unknown command)\n").append(lastCommand);
    case 0x10: return " (error reading EEPROM)";
    case 0x20: return " (Receive buffer overflow)";
    case 0x80: return " (input voltage error)";
    default: return " (unknown error!!!)";
    }
}

int ErrorCodeOfLine(std::string_view line) {
    static constexpr std::string_view kMarker = "ERROR-";
    const auto at = line.find(kMarker);
    if (at == std::string_view::npos) return -1;
    // substr takes at most two characters, so "ERROR-8" at the end of the line gives 8.
    const std::string_view digits = line.substr(at + kMarker.size(), 2);
    // "ERROR-" with nothing after it counts as an error with code 0, not as "no error".
    if (digits.empty()) return 0;
    int value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return 0;
        value = value * 16 + d;
    }
    // Two hex digits never exceed 0xFF, so the mask keeps the value in a byte.
    return value & 0xFF;
}

std::string AnnotateReceivedLine(const std::string& line, bool errorSeen, std::string_view lastCommand) {
    if (!errorSeen) return line;
    const int code = ErrorCodeOfLine(line);
    if (code < 0) return line;
    // "<ERROR-04" becomes "<ERROR-04 (access denied)".
    return line + ErrorCodeText(static_cast<unsigned>(code), lastCommand);
}
