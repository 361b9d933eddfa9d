#pragma once
// The module's line through a sweep's points, proof against a drifting dT:
//   U_i = Uoc + s*(dT_i - dTbar) - R*I_i   (weighted least squares)
// Each point keeps its own dT, so a dT that rises while the current steps up moves the voltage
// through s instead of leaning the line, and Uoc is the open-circuit voltage at the run's mean
// dT. When dT hardly varies over the run s cannot be told from noise; the fit is then the plain
// line U_i = Uoc - R*I_i. Pure.
#include <optional>
#include <vector>

#include "measure/PointWeights.h"

namespace kelvara::measure {

// Below this spread of dT over the points (weighted SD, K) the drift term is left out: the
// sensors' own scatter is of that order, and a slope fitted to it says nothing.
inline constexpr double kMinDriftSpreadK = 0.1;

struct IvLine {
    double uoc = 0, r = 0;                // V, ohm
    std::optional<double> sFit;           // V/K, the drift term's slope, when it was fitted
    // Covariance of (Uoc, R, s) (s row and column zero without the drift term).
    double cov[3][3] = {};
    double residualSd = 0;                // V, a point's scatter about the line (the fit's degrees of freedom)
    double r2 = 0;                        // 1 - SSres/SStot (weighted); NaN when U does not vary
    int dof = 0;
};

// Nothing when the points cannot define a line (fewer than three distinct currents, or the
// weights or the currents leave the normal equations singular).
std::optional<IvLine> FitIvLine(const std::vector<double>& amps, const std::vector<double>& volts,
                                const std::vector<double>& deltaT, const PointWeighting& weighting);

}  // namespace kelvara::measure
