/*
 * Turns a run and its analysis into chart series. Each point with a finite voltage and current
 * becomes a (U, mA) point and a (U, mW) power point. The maximum-power point comes from the
 * analysis' point index. The fitted line spans the lowest to the highest kept current. RunLabel
 * names the run by its source and temperature difference.
 */
#include "ui/recording/RunCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/recording/RunTable.h"

namespace kelvara::recording {

namespace {

// A figure counts only when it has a value and that value is finite.
std::optional<double> Finite(const measure::Figure& figure) {
    if (figure.value && std::isfinite(*figure.value)) return figure.value;
    return std::nullopt;
}

}  // namespace

RunCurves CurvesOf(const measure::SweepRun& run, const measure::RunResults& results) {
    RunCurves curves;
    // Starting at +inf and -inf lets the first kept point set both limits. If no point is kept,
    // lowest stays above highest and no fit line is drawn.
    double lowestAmps = std::numeric_limits<double>::infinity();
    double highestAmps = -lowestAmps;
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        const double volts = measure::PointVolts(run.points[i], run.source);
        const double amps = measure::PointAmps(run.points[i], run.source);
        if (!std::isfinite(volts) || !std::isfinite(amps)) continue;
        curves.points.push_back({volts, amps * 1000.0});
        curves.power.push_back({volts, volts * amps * 1000.0});
        lowestAmps = std::min(lowestAmps, amps);
        highestAmps = std::max(highestAmps, amps);
        // mppIndex counts the run's own points, so it is compared with i rather than a position in
        // curves. If that point was skipped as non-finite, mpp stays empty.
        if (static_cast<int>(i) == results.mppIndex) curves.mpp = curves.power.back();
    }
    // The stable sort keeps points of equal voltage in run order.
    std::stable_sort(curves.power.begin(), curves.power.end(),
                     [](const PlotPoint& a, const PlotPoint& b) { return a.x < b.x; });

    const std::optional<double> uoc = Finite(results.Uoc);
    const std::optional<double> r = Finite(results.R);
    if (uoc && r && lowestAmps <= highestAmps) {
        // The points are drawn as read; a LOAD run's line is the module's, so it is drawn behind
        // the GEN shunt as well, where the points lie.
        const double shunt = results.loadCorrected && !run.points.empty() ? run.points.front().values.RGen : 0.0;
        // With Uoc 2 V, R 1 Ω, no shunt and currents from 0.1 to 0.5 A, the line ends are (1.9,
        // 100) and (1.5, 500).
        for (double amps : {lowestAmps, highestAmps})
            curves.fitLine.push_back({*uoc - (*r + shunt) * amps, amps * 1000.0});
    }
    return curves;
}

std::string RunLabel(const measure::SweepRun& run, const measure::RunResults& results) {
    std::string label = measure::SourceName(run.source);
    if (const std::optional<double> dT = Finite(results.dT)) {
        // One decimal: a dT of 74.83 gives "GEN, dT 74.8 K".
        return label + ", dT " + FixedText(*dT, 1) + " K";
    }
    return label + ", dT n/a";
}

}  // namespace kelvara::recording
