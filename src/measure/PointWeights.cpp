/*
 * Turns per-point line counts and spreads into fit weights and a pooled line variance.
 * FitCovariance then scales a fit's inverse by that variance or by the fit's own scatter,
 * whichever is larger. PointSeconds gives each point's time from the run's waits.
 */
#include "measure/PointWeights.h"

#include <algorithm>
#include <cmath>

namespace kelvara::measure {

PointWeighting LineWeights(const std::vector<int>& counts, const std::vector<double>& sds) {
    PointWeighting w;
    w.weights.assign(counts.size(), 1.0);
    if (counts.empty() || sds.size() != counts.size()) return w;
    double squares = 0, dof = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // One unusable point sends every point back to unit weights, with fromLines false and a
        // variance of 1.
        if (counts[i] < 2 || !std::isfinite(sds[i]) || !(sds[i] > 0)) return w;
        squares += (counts[i] - 1) * sds[i] * sds[i];
        dof += counts[i] - 1;
    }
    for (std::size_t i = 0; i < counts.size(); ++i) w.weights[i] = counts[i];
    // dof is positive because every count is at least 2. For example, counts 5 and 3 with SDs 0.2
    // and 0.4 give (0.16 + 0.32)/6 = 0.08.
    w.variancePerWeight = squares / dof;
    w.fromLines = true;
    return w;
}

std::vector<std::vector<double>> FitCovariance(const WeightedFit& fit, const PointWeighting& weighting) {
    // Without line weights, the covariance the fit already computed is used as it is.
    if (!weighting.fromLines) return fit.covariance;
    // The residual variance per unit weight is expected to be the lines' pooled variance.
    const double scale = std::max(weighting.variancePerWeight, fit.residualSd * fit.residualSd);
    std::vector<std::vector<double>> c = fit.inverse;
    for (auto& row : c)
        for (double& v : row) v *= scale;
    return c;
}

std::vector<double> PointSeconds(const SweepRun& run) {
    std::vector<double> seconds;
    seconds.reserve(run.points.size());
    double elapsed = 0;
    for (const SweepPoint& p : run.points) {
        // Times accumulate, so the first point sits at its own wait and not at zero.
        elapsed += p.waitSeconds;
        seconds.push_back(elapsed);
    }
    return seconds;
}

}  // namespace kelvara::measure
