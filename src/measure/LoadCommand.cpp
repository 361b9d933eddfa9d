/*
 * Builds the text of the board's load command from a position: the off command for 0, otherwise a
 * fixed prefix followed by two hex digits.
 */
#include "measure/LoadCommand.h"

#include <cstdio>

namespace kelvara::measure {

std::string LoadCommandText(int position) {
    if (position == 0) return kLoadOffCommand;
    char hex[8];
    // Only the low byte is written, so the text always has two hex digits; for example, position
    // 200 gives "06 0 2 00 C8".
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(position) & 0xFFu);
    return std::string("06 0 2 00 ") + hex;
}

}  // namespace kelvara::measure
