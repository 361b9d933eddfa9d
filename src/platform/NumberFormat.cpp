#include "platform/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kelvara {
namespace {

struct Decimal {
    std::string digits;  // no leading zero unless the value is 0
    int intDigits = 0;   // digits before the decimal point (may be <= 0 or beyond digits.size())
};

// The exact decimal expansion of a finite, non-negative double. Every double is a whole number
// times a power of two, so its expansion ends: at most 53 - exponent digits after the point.
// std::to_chars with that many decimals prints it without any rounding, so a large value keeps
// every integer digit and a value just below a rounding boundary stays below it
// (1.005 is really 1.00499999999999989...).
Decimal ToDecimal(double magnitude, int decimals) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    const int exactDecimals = std::max(decimals + 1, 53 - exponent);
    // At most 309 integer digits, the point and 1126 decimals (the smallest subnormal's exponent
    // is -1073).
    std::array<char, 1500> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::fixed, exactDecimals);
    Decimal d;
    if (ec != std::errc()) {  // cannot happen with the buffer above; prints as zero rather than junk
        d.digits = "0";
        d.intDigits = 1;
        return d;
    }
    bool leading = true;
    for (const char* p = buffer.data(); p != end; ++p) {
        if (*p == '.') {
            leading = false;
            continue;
        }
        if (leading) ++d.intDigits;
        d.digits.push_back(*p);
    }
    // "0.0012": the integer zero and the zeros after the point are no significant digits.
    const std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits = "0";
        d.intDigits = 1;
        return d;
    }
    d.digits.erase(0, first);
    d.intDigits -= static_cast<int>(first);
    return d;
}

// Keeps `keep` leading digits, rounding half away from zero; a carry out of the top adds a digit.
void RoundTo(Decimal& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.assign(1, '0');
        d.intDigits = 1;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (!up) return;
    int i = keep - 1;
    for (; i >= 0; --i) {
        char& c = d.digits[static_cast<std::size_t>(i)];
        if (c == '9') {
            c = '0';
        } else {
            ++c;
            break;
        }
    }
    if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.intDigits;
    }
}

char DigitAt(const Decimal& d, int index) {
    if (index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

}  // namespace

std::string FormatFixed(double v, int decimals, char decimalSeparator) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    decimals = std::clamp(decimals, 0, 17);

    Decimal d = ToDecimal(std::fabs(v), decimals);
    RoundTo(d, d.intDigits + decimals);

    std::string text;
    if (d.intDigits <= 0) {
        text = "0";
    } else {
        for (int i = 0; i < d.intDigits; ++i) text.push_back(DigitAt(d, i));
    }
    if (decimals > 0) {
        text.push_back(decimalSeparator);
        for (int i = 0; i < decimals; ++i) text.push_back(DigitAt(d, d.intDigits + i));
    }

    // A negative value that rounds to zero prints without its sign.
    const bool allZero = std::all_of(text.begin(), text.end(), [&](char c) { return c == '0' || c == decimalSeparator; });
    if (v < 0 && !allZero) text.insert(text.begin(), '-');
    return text;
}

int PatternDecimals(std::string_view pattern) {
    if (pattern == "0") return 0;
    if (pattern.size() < 3 || pattern.substr(0, 2) != "0.") return -1;
    const std::string_view fraction = pattern.substr(2);
    if (fraction.find_first_not_of('0') != std::string_view::npos) return -1;
    return static_cast<int>(fraction.size());
}

std::string FormatPattern(double v, std::string_view pattern, char decimalSeparator) {
    const int decimals = PatternDecimals(pattern);
    if (decimals < 0) throw std::invalid_argument("unsupported number pattern: " + std::string(pattern));
    return FormatFixed(v, decimals, decimalSeparator);
}

}  // namespace kelvara
