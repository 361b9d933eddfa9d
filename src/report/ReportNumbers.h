#pragma once
// The number texts of the report. A figure with an uncertainty is printed as "value ± U" with the
// expanded uncertainty U = k*u rounded to two significant digits and the value rounded to the same
// decimal place, so the printed digits are the ones the uncertainty supports. Pure.
#include <optional>
#include <string>

namespace kelvara::report {

inline constexpr double kCoverageFactor = 2.0;

// "1.5899 ± 0.0078"; "(4.000 ± 0.021)e-4" when fixed notation would need more than nine decimals
// or the value is 1e7 or more. Without a usable uncertainty (absent, not finite, not above 0) the
// value alone with five significant digits. Never "-0".
std::string ExpandedText(double value, std::optional<double> standardU, double k = kCoverageFactor);

// The value with `significant` significant digits in fixed notation (scientific beyond nine
// decimals or from 1e7 on); "" when not finite. Never "-0".
std::string FigureText(double value, int significant = 5);

// A CSV field read as a number: nothing when empty or not wholly a finite number.
std::optional<double> ParseNumber(const std::string& text);

}  // namespace kelvara::report
