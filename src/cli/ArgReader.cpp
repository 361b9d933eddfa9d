/*
 * Implements the argument cursor and the strict number parsers. Each parser uses std::from_chars,
 * which ignores the locale and accepts no leading whitespace or plus sign. Each parser refuses
 * text that has anything left after the number.
 */
#include "cli/ArgReader.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kelvara::cli {

bool ArgReader::TakeFlag(const char* name) {
    if (Done() || Current() != name) return false;
    ++index_;
    return true;
}

std::optional<std::string> ArgReader::TakeValue(const char* name) {
    if (Done()) return std::nullopt;
    const std::string& arg = Current();
    const std::size_t length = std::strlen(name);
    // The --name=VALUE form needs '=' right after the name, so "--out=x" matches "--out" but
    // "--outx=1" does not. An empty value after '=' comes back as an empty string.
    if (arg.size() > length && arg.compare(0, length, name) == 0 && arg[length] == '=') {
        ++index_;
        return arg.substr(length + 1);
    }
    if (arg != name) return std::nullopt;
    if (index_ + 1 >= args_.size()) {
        Fail(std::string(name) + " needs a value");
        // The cursor goes to the end, so a caller's Done loop stops after a missing value.
        index_ = args_.size();
        return std::nullopt;
    }
    index_ += 2;
    return args_[index_ - 1];
}

std::optional<long long> ParseWhole(const std::string& text, long long min, long long max) {
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    // "12a" stops before 'a' and is refused by stop != end; a value outside [min, max] or too
    // large for long long is refused too.
    if (text.empty() || ec != std::errc() || stop != end || value < min || value > max) return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(const std::string& text, double min, double max) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ParseLocation(const std::string& text) {
    int base = 10;
    std::size_t skip = 0;
    // Needs a digit after 0x: a bare "0x" stays base 10, parses 0, stops at 'x' and is refused.
    // from_chars itself takes no prefix, hence the skip.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        skip = 2;
    }
    std::uint32_t value = 0;
    const char* begin = text.data() + skip;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(begin, end, value, base);
    if (begin == end || ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace kelvara::cli
