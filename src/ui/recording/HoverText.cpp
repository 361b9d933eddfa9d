/*
 * Formats what a chart says about the point under the mouse. NearestWithin picks a point index by
 * squared distance from the cursor. QuantityOfTitle splits an axis title into a name and a unit.
 * The text builders join "name = value unit" lines, and each value goes through Value with four
 * significant digits.
 */
#include "ui/recording/HoverText.h"

#include <charconv>
#include <cmath>

namespace kelvara::recording {
namespace {

std::string Value(double value, const std::string& unit) {
    // A NaN or infinite value prints as an em dash instead of "nan" or "inf".
    if (!std::isfinite(value)) return "\u2014";
    char text[32];
    // General format with precision 4 drops trailing zeros, so 45.678 gives "45.68" and 2.0 gives
    // "2"; to_chars writes "." whatever the C locale is.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    // If the conversion fails, the number part is empty rather than partial.
    std::string out(text, ec == std::errc() ? end : text);
    // Negative zero would print as "-0", so it reads "0".
    if (out == "-0") out = "0";
    return unit.empty() ? out : out + " " + unit;
}

std::string Line(const std::string& name, double value, const std::string& unit) {
    return name + " = " + Value(value, unit);
}

std::string Trim(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<std::size_t> NearestWithin(const std::vector<PlotPoint>& points, PlotPoint cursor, double radius) {
    std::optional<std::size_t> nearest;
    // Comparing squared distances avoids a square root, and starting at radius squared leaves out
    // any point farther than the radius.
    double best = radius * radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x - cursor.x, dy = points[i].y - cursor.y;
        const double d = dx * dx + dy * dy;
        // A non-finite distance (a NaN coordinate) is skipped. The strict "<" keeps the first of
        // equal distances. The equality case lets a point exactly on the radius count, but only
        // while no point has been found yet.
        if (std::isfinite(d) && (d < best || (d == best && !nearest))) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

AxisQuantity QuantityOfTitle(const std::string& title) {
    const auto open = title.find('[');
    const auto close = open == std::string::npos ? std::string::npos : title.find(']', open);
    // Without a bracketed unit, the name ends at the first "(", or spans the whole title when
    // there is none: "ZT (bars: k = 2)" gives name "ZT" and no unit.
    if (close == std::string::npos) return {Trim(title.substr(0, title.find('('))), {}};
    // "P [mW]   (dashed, ...)" gives name "P" and unit "mW"; anything after "]" is ignored.
    return {Trim(title.substr(0, open)), Trim(title.substr(open + 1, close - open - 1))};
}

std::string PointHoverText(const std::string& label, const AxisQuantity& x, double xValue, const AxisQuantity& y,
                           double yValue) {
    return (label.empty() ? std::string() : label + "\n") + Line(x.name, xValue, x.unit) + "\n" +
           Line(y.name, yValue, y.unit);
}

std::string MppHoverText(const std::string& label, const AxisQuantity& volts, double voltsValue,
                         const AxisQuantity& power, double powerValue) {
    std::string currentUnit = power.unit;
    // "mW" becomes "mA" and "W" becomes "A"; a unit not ending in 'W' is kept as it is.
    if (!currentUnit.empty() && currentUnit.back() == 'W') currentUnit.back() = 'A';
    // Current is P / U in the axes' units: 450 mW at 1.5 V gives 300 mA. Zero volts gives NaN,
    // which prints as a dash.
    const double current = voltsValue != 0 ? powerValue / voltsValue : NAN;
    return (label.empty() ? std::string() : label + "\n") + "maximum power\n" + Line("Vmp", voltsValue, volts.unit) +
           "\n" + Line("Imp", current, currentUnit) + "\n" + Line("Pmax", powerValue, power.unit);
}

std::string ExpandedUncertaintyText(double halfWidth, const std::string& unit) {
    // A zero, negative or non-finite half-width means there is no bar, so the text is empty.
    if (!std::isfinite(halfWidth) || halfWidth <= 0) return {};
    return "\u00B1 " + Value(halfWidth, unit) + " (k = 2)";
}

}  // namespace kelvara::recording
