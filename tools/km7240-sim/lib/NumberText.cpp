/*
 * Formats numbers with std::to_chars, which ignores the locale, so '.' is the decimal point
 * whatever the process has set; a formatting failure gives "0".
 */
#include "NumberText.h"

#include <charconv>

namespace km7240sim {

std::string FixedText(double value, int decimals) {
    // Fixed notation writes every integer digit: 1e300 alone needs over 300 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string SignificantText(double value, int digits) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::general, digits);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string UnsignedText(unsigned long value, int base) {
    char buffer[72];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    // to_chars writes lower-case letters; they are raised, so 255 in base 16 becomes "FF".
    for (char* c = buffer; c != end; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
    return std::string(buffer, end);
}

}  // namespace km7240sim
