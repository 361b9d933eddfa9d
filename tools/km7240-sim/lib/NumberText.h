#pragma once
// Numbers as the board writes them: '.' as decimal point whatever the process locale (the
// simulator also runs inside test programs that may have switched the locale).
#include <string>

namespace km7240sim {

std::string FixedText(double value, int decimals);          // "12.50"
std::string SignificantText(double value, int digits);      // "0.324637711"
std::string UnsignedText(unsigned long value, int base);    // upper-case digits, no prefix

}  // namespace km7240sim
