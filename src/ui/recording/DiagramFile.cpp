/*
 * Writes and reads the text form of a volt-ampere diagram: a Source line, a Time line, a fixed
 * column header, then one TAB-separated line per point. DiagramLines builds those lines with a
 * chosen decimal separator and the power column as volts times milliamps. ParseDiagram checks the
 * same layout line by line and returns the diagram, or no diagram and a message naming the first
 * bad line, counted from 1. The power column must be a finite number but is not kept.
 */
#include "ui/recording/DiagramFile.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kelvara::recording {
namespace {

constexpr std::string_view kSourceKey = "Source";
constexpr std::string_view kTimeKey = "Time";
constexpr std::string_view kColumns = "U [V]\tI [mA]\tP [mW]";

// Shortest text that reads back as the same float.
std::string FloatText(double value, char decimalSeparator) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back exactly; the float cast
    // makes that float precision, so 0.1 prints as "0.1".
    const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value));
    std::string text(buf, result.ptr);
    for (char& c : text) {
        // Only the decimal point is swapped, e.g. "1.5" becomes "1,5" for ','; exponent text
        // stays.
        if (c == '.') c = decimalSeparator;
    }
    return text;
}

// n separators give n+1 parts; adjacent separators give empty parts, "a\t\tb" gives "a", "" and
// "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A finite decimal number in plain or exponent form, "." or "," as its separator; nothing else
// in the field (no blanks, no "INF").
std::optional<float> ReadNumber(std::string_view field) {
    // The 48-character cap keeps the copy inside the 64-byte buffer.
    if (field.empty() || field.size() > 48) return std::nullopt;
    char buf[64];
    std::memcpy(buf, field.data(), field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // from_chars reads only '.', so a ',' becomes one: "1,5" reads as 1.5.
        if (buf[i] == ',') buf[i] = '.';
    }
    float value = 0;
    const auto result = std::from_chars(buf, buf + field.size(), value, std::chars_format::general);
    // The end-pointer check refuses trailing text such as "1.5V"; a value beyond float range fails
    // with an error code, and inf or nan fail the finiteness test.
    if (result.ec != std::errc() || result.ptr != buf + field.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Reads text[from] up to text[from + count - 1] unchecked; the caller has to make sure the string
// is long enough.
bool Digits(std::string_view text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// dd-mm-yyyy hh:nn:ss
bool IsDiagramTime(std::string_view t) {
    // Only the shape is checked: digits and separators at fixed places in 19 characters, not
    // whether the date exists.
    return t.size() == 19 && Digits(t, 0, 2) && t[2] == '-' && Digits(t, 3, 2) && t[5] == '-' &&
           Digits(t, 6, 4) && t[10] == ' ' && Digits(t, 11, 2) && t[13] == ':' && Digits(t, 14, 2) &&
           t[16] == ':' && Digits(t, 17, 2);
}

DiagramParseResult Refuse(std::size_t lineNumber, const std::string& why) {
    return {std::nullopt, "line " + std::to_string(lineNumber) + ": " + why};
}

}  // namespace

std::string SourceName(int source) {
    if (source == kSourceGen) return "GEN";
    if (source == kSourceLoad) return "LOAD";
    // Any other source value gives an empty name.
    return {};
}

std::vector<std::string> DiagramLines(const VoltAmpDiagram& diagram, char decimalSeparator) {
    std::vector<std::string> lines;
    // Three header lines plus one line per point.
    lines.reserve(diagram.points.size() + 3);
    lines.push_back(std::string(kSourceKey) + '\t' + SourceName(diagram.source));
    lines.push_back(std::string(kTimeKey) + '\t' + diagram.time);
    lines.emplace_back(kColumns);
    for (const VoltAmpPoint& p : diagram.points) {
        // Volts times milliamps is milliwatts, matching the P [mW] column.
        lines.push_back(FloatText(p.volts, decimalSeparator) + '\t' + FloatText(p.milliamps, decimalSeparator) +
                        '\t' + FloatText(p.volts * p.milliamps, decimalSeparator));
    }
    return lines;
}

DiagramParseResult ParseDiagram(std::string_view content) {
    // The size is checked before any splitting.
    if (content.size() > kMaxDiagramFileBytes) {
        return {std::nullopt, "the file is too large for a volt-ampere diagram"};
    }
    std::vector<std::string_view> lines = Split(content, '\n');
    for (std::string_view& line : lines) {
        // Lines ending in CR LF read the same as LF-only ones, and trailing empty lines are
        // dropped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();

    // A file with the three header lines and no data lines gives a diagram without points.
    if (lines.size() < 3) {
        return {std::nullopt, "the file ends before the column header: not a volt-ampere diagram"};
    }

    VoltAmpDiagram diagram;
    const std::vector<std::string_view> source = Split(lines[0], '\t');
    // Exactly two fields: "Source\tGEN\tx" is refused like a wrong key.
    if (source.size() != 2 || source[0] != kSourceKey) {
        return Refuse(1, "expected \"Source\", a TAB and GEN or LOAD: not a volt-ampere diagram");
    }
    if (source[1] == "GEN") {
        diagram.source = kSourceGen;
    } else if (source[1] == "LOAD") {
        diagram.source = kSourceLoad;
    } else {
        return Refuse(1, "unknown source \"" + std::string(source[1]) + "\" (GEN or LOAD)");
    }

    const std::vector<std::string_view> time = Split(lines[1], '\t');
    if (time.size() != 2 || time[0] != kTimeKey || !IsDiagramTime(time[1])) {
        return Refuse(2, "expected \"Time\", a TAB and a time as dd-mm-yyyy hh:nn:ss");
    }
    diagram.time = std::string(time[1]);

    if (lines[2] != kColumns) {
        return Refuse(3, "expected the columns U [V], I [mA], P [mW] separated by TABs");
    }

    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = Split(lines[i], '\t');
        if (fields.size() != 3) {
            // The index i counts from 0, so the line's number in the file is i + 1.
            return Refuse(i + 1, "expected 3 TAB-separated numbers, found " + std::to_string(fields.size()) +
                                     " field" + (fields.size() == 1 ? "" : "s"));
        }
        const std::optional<float> u = ReadNumber(fields[0]);
        const std::optional<float> current = ReadNumber(fields[1]);
        const std::optional<float> power = ReadNumber(fields[2]);
        if (!u || !current || !power) {
            // The first bad field in column order is named, cut to 48 characters in the message.
            const std::string_view bad = !u ? fields[0] : !current ? fields[1] : fields[2];
            return Refuse(i + 1, "\"" + std::string(bad.substr(0, 48)) + "\" is not a finite number");
        }
        // Only voltage and current are kept, widened from float to double.
        diagram.points.push_back({static_cast<double>(*u), static_cast<double>(*current)});
    }
    return {std::move(diagram), {}};
}

}  // namespace kelvara::recording
