#pragma once
// Fixed-point number patterns of the readouts and the telemetry log: "0.0", "0.00", "0.000",
// "0.0000" (and "0"): at least one integer digit, exactly the given decimals, the value's exact
// decimal expansion rounded half away from zero (every integer digit of FLT_MAX is printed, not
// 18 digits padded with zeros). Infinities and NaN print as "INF", "-INF" and "NAN", so a
// division by zero shows.
#include <string>
#include <string_view>

namespace kelvara {

// v with `decimals` digits after `decimalSeparator` (0..17; beyond that it is clamped).
// FormatFixed(2.5, 2, ',') == "2,50"; FormatFixed(-0.004, 2, '.') == "0.00".
std::string FormatFixed(double v, int decimals, char decimalSeparator);

// Number of decimals a pattern asks for: "0" -> 0, "0.00" -> 2; -1 for anything that is not a
// "0" optionally followed by "." and one or more "0".
int PatternDecimals(std::string_view pattern);

// FormatFixed with the decimals of the pattern; throws std::invalid_argument for a pattern that
// PatternDecimals rejects (a mistake in the calling code, not in data).
std::string FormatPattern(double v, std::string_view pattern, char decimalSeparator);

}  // namespace kelvara
