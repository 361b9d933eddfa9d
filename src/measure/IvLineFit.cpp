#include "measure/IvLineFit.h"

#include <cmath>
#include <limits>

#include "measure/WeightedFit.h"

namespace kelvara::measure {

namespace {

double WeightedSd(const std::vector<double>& x, const std::vector<double>& w) {
    double sumW = 0, mean = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sumW += w[i], mean += w[i] * x[i];
    mean /= sumW;
    double ss = 0;
    for (std::size_t i = 0; i < x.size(); ++i) ss += w[i] * (x[i] - mean) * (x[i] - mean);
    return std::sqrt(ss / sumW);
}

}  // namespace

std::optional<IvLine> FitIvLine(const std::vector<double>& amps, const std::vector<double>& volts,
                                const std::vector<double>& deltaT, const PointWeighting& weighting) {
    const std::vector<double>& weights = weighting.weights;
    const bool drift = deltaT.size() == amps.size() && WeightedSd(deltaT, weights) >= kMinDriftSpreadK;
    std::optional<WeightedFit> fit;
    if (drift) fit = FitWeighted({amps, deltaT}, volts, weights);
    const bool withDrift = fit.has_value();
    // A dT that follows the current step for step cannot be told from it: the plain line then.
    if (!fit) fit = FitWeighted({amps}, volts, weights);
    if (!fit) return std::nullopt;

    // U = c + b1*(I - Ibar) [+ b2*(dT - dTbar)]: Uoc = c - b1*Ibar, R = -b1.
    const double meanI = fit->means[0];
    IvLine line;
    line.r = -fit->slopes[0];
    line.uoc = fit->centre + fit->slopes[0] * -meanI;
    if (withDrift) line.sFit = fit->slopes[1];
    const auto c = FitCovariance(*fit, weighting);
    // Jacobian rows of (Uoc, R, s) against (c, b1, b2).
    const double jac[3][3] = {{1, -meanI, 0}, {0, -1, 0}, {0, 0, withDrift ? 1.0 : 0.0}};
    const std::size_t params = c.size();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            double sum = 0;
            for (std::size_t p = 0; p < params; ++p)
                for (std::size_t q = 0; q < params; ++q) sum += jac[a][p] * c[p][q] * jac[b][q];
            line.cov[a][b] = sum;
        }
    // In volts whatever the weights: the fit's own residual SD is per unit weight.
    double squares = 0;
    for (std::size_t i = 0; i < volts.size(); ++i) {
        double e = volts[i] - line.uoc + line.r * amps[i];
        if (withDrift) e -= *line.sFit * (deltaT[i] - fit->means[1]);
        squares += e * e;
    }
    line.residualSd = fit->dof > 0 ? std::sqrt(squares / fit->dof) : 0.0;
    line.r2 = fit->ssTotal > 0 ? 1 - fit->ssResidual / fit->ssTotal : std::numeric_limits<double>::quiet_NaN();
    line.dof = fit->dof;
    return line;
}

}  // namespace kelvara::measure
