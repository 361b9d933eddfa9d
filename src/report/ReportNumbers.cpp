/*
 * Turns numbers into report text and reads CSV fields as numbers. FigureText rounds to significant
 * digits. ExpandedText rounds the expanded uncertainty to two significant digits and the value to
 * the same decimal place. Both switch to exponent notation past nine decimals or from 1e7. Fixed
 * and RoundTo are the shared printing and rounding steps.
 */
#include "report/ReportNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvara::report {
namespace {

constexpr int kMaxDecimals = 9;
constexpr double kScientificFrom = 1e7;

// A rounded value printed with `decimals` places; "-0.00" becomes "0.00".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    // Drops the sign only when every printed digit is zero, so "-0.50" stays negative.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Decimal places that leave U with two significant digits (never below 0: the value is then
// rounded to tens or more, but printed without a fraction).
int DecimalsForU(double expanded) {
    // Example: U 0.0078 has exponent -3, giving 4 decimals. U 12 has exponent 1, giving 0
    // decimals.
    const int exponent = static_cast<int>(std::floor(std::log10(expanded)));
    return 1 - exponent;
}

double RoundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Negative decimals round to tens or more: -1 turns 1234 into 1230.
    return std::round(value * scale) / scale;
}

}  // namespace

std::string FigureText(double value, int significant) {
    if (!std::isfinite(value)) return "";
    if (value == 0) return "0";
    // Example: 1.58994 with 5 digits has exponent 0, so 4 decimals give "1.5899". 0.00012345 has 8
    // decimals, still fixed.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = significant - 1 - exponent;
    if (decimals > kMaxDecimals || std::fabs(value) >= kScientificFrom) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", significant - 1, value);
        return text;
    }
    return Fixed(value, decimals < 0 ? 0 : decimals);
}

std::string ExpandedText(double value, std::optional<double> standardU, double k) {
    if (!std::isfinite(value)) return "";
    if (!standardU || !std::isfinite(*standardU) || *standardU <= 0) return FigureText(value);
    double expanded = k * *standardU;
    int decimals = DecimalsForU(expanded);
    expanded = RoundTo(expanded, decimals);
    // Rounding can carry U into the next decade. 0.0995 rounds at 3 decimals to 0.100, whose own
    // count is 2, and the smaller count is kept.
    decimals = DecimalsForU(expanded) > decimals ? decimals : DecimalsForU(expanded);  // 0.0995 -> 0.10
    const double magnitude = std::max(std::fabs(value), expanded);
    if (decimals > kMaxDecimals || magnitude >= kScientificFrom) {
        // One exponent for both, chosen from the larger, so they read in the same unit.
        const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
        // Example: value 12345678 with U 21000. Decimals are -3 and the exponent is 7, so
        // scaledDecimals are 4, giving "(1.2346 ± 0.0021)e7".
        const double scale = std::pow(10.0, -exponent);
        const int scaledDecimals = std::max(0, decimals + exponent);
        return "(" + Fixed(RoundTo(value * scale, scaledDecimals), scaledDecimals) + " ± " +
               Fixed(RoundTo(expanded * scale, scaledDecimals), scaledDecimals) + ")e" + std::to_string(exponent);
    }
    const int shown = decimals < 0 ? 0 : decimals;
    // Example: value 1.58994, u 0.0039 gives U 0.0078 and 4 decimals, so "1.5899 ± 0.0078".
    return Fixed(RoundTo(value, decimals), shown) + " ± " + Fixed(expanded, shown);
}

std::optional<double> ParseNumber(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // std::from_chars takes no leading '+' or whitespace. Text with trailing characters is
    // rejected through ptr != end, and "inf" or "nan" through std::isfinite.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace kelvara::report
