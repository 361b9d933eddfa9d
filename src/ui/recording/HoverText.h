#pragma once
// What a chart says about the point under the mouse: which plotted point is nearest the cursor
// (in pixels, so that both axes count alike), and its values with the units of the chart's axes;
// for a run's maximum-power point its voltage, current and power. Pure functions.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/recording/RunCurves.h"

namespace kelvara::recording {

// The index of the point nearest `cursor` no farther than `radius`, the first of equals; none
// when no point is that close.
std::optional<std::size_t> NearestWithin(const std::vector<PlotPoint>& points, PlotPoint cursor, double radius);

// What an axis title names: "P [mW]   (dashed, ...)" is P in mW, "ZT (bars: k = 2)" is ZT without
// a unit.
struct AxisQuantity {
    std::string name, unit;
    bool operator==(const AxisQuantity&) const = default;
};
AxisQuantity QuantityOfTitle(const std::string& title);

// "label\nU = 1.234 V\nI = 45.6 mA" (no label line when the label is empty); four significant
// digits, "—" for a value that is not a number.
std::string PointHoverText(const std::string& label, const AxisQuantity& x, double xValue, const AxisQuantity& y,
                           double yValue);

// "label\nmaximum power\nVmp = 1.5 V\nImp = 300 mA\nPmax = 450 mW" from the point's voltage and
// power in the axes' units; the current's unit follows the power's (mW gives mA, W gives A).
std::string MppHoverText(const std::string& label, const AxisQuantity& volts, double voltsValue,
                         const AxisQuantity& power, double powerValue);

// "± 0.012 W (k = 2)" for an error bar's half-width; empty for none (zero or not a number).
std::string ExpandedUncertaintyText(double halfWidth, const std::string& unit);

}  // namespace kelvara::recording
