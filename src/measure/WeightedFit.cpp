/*
 * Fits weighted least squares on regressors centred on their weighted means. It forms the centred
 * sums Sxx and Sxy, solves Sxx b = Sxy through a Gauss-Jordan inverse, then accumulates residuals
 * and scales the covariance. Centring decouples the centre from the slopes, so the centre is just
 * the weighted mean of y, with unscaled variance 1/sumW. CholeskyLower separately factors a
 * covariance matrix for propagation.
 */
#include "measure/WeightedFit.h"

#include <cmath>

namespace kelvara::measure {

namespace {

using Matrix = std::vector<std::vector<double>>;

// Inverse of a small symmetric positive-definite matrix by Gauss-Jordan with partial pivoting;
// nothing when it is singular to working precision.
std::optional<Matrix> Inverse(Matrix a) {
    const std::size_t n = a.size();
    Matrix inv(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // A zero or non-finite pivot, even after taking the largest entry in the column, means
        // there is no inverse.
        if (a[pivot][col] == 0 || !std::isfinite(a[pivot][col])) return std::nullopt;
        std::swap(a[pivot], a[col]);
        std::swap(inv[pivot], inv[col]);
        const double d = a[col][col];
        // Scales the pivot row to a unit pivot, then clears that column in every other row, above
        // and below, so `a` ends as the identity and `inv` as the inverse.
        for (std::size_t c = 0; c < n; ++c) a[col][c] /= d, inv[col][c] /= d;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            for (std::size_t c = 0; c < n; ++c) a[r][c] -= f * a[col][c], inv[r][c] -= f * inv[col][c];
        }
    }
    return inv;
}

}  // namespace

std::optional<WeightedFit> FitWeighted(const std::vector<std::vector<double>>& regressors, const std::vector<double>& y,
                                       const std::vector<double>& weights) {
    const std::size_t n = y.size(), k = regressors.size();
    // k slopes plus the centre make k+1 parameters, and at least one degree of freedom is needed
    // for the residual variance; one regressor therefore needs three points.
    if (weights.size() != n || n < k + 2) return std::nullopt;
    for (const auto& x : regressors)
        if (x.size() != n) return std::nullopt;
    double sumW = 0, meanY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The negated test also rejects NaN weights.
        if (!(weights[i] > 0) || !std::isfinite(weights[i])) return std::nullopt;
        sumW += weights[i];
        meanY += weights[i] * y[i];
    }
    meanY /= sumW;

    WeightedFit fit;
    fit.means.assign(k, 0.0);
    for (std::size_t j = 0; j < k; ++j) {
        for (std::size_t i = 0; i < n; ++i) fit.means[j] += weights[i] * regressors[j][i];
        fit.means[j] /= sumW;
    }
    auto centred = [&](std::size_t j, std::size_t i) { return regressors[j][i] - fit.means[j]; };

    Matrix sxx(k, std::vector<double>(k, 0.0));
    std::vector<double> sxy(k, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t a = 0; a < k; ++a) {
            sxy[a] += weights[i] * centred(a, i) * (y[i] - meanY);
            for (std::size_t b = 0; b < k; ++b) sxx[a][b] += weights[i] * centred(a, i) * centred(b, i);
        }
    }
    for (std::size_t a = 0; a < k; ++a) {
        // A regressor without weighted spread, or two whose correlation is ±1 to within 1e-9,
        // would make Sxx singular.
        if (!(sxx[a][a] > 0)) return std::nullopt;
        for (std::size_t b = 0; b < a; ++b) {
            const double correlation = sxx[a][b] / std::sqrt(sxx[a][a] * sxx[b][b]);
            if (std::fabs(correlation) > 1 - 1e-9) return std::nullopt;
        }
    }
    const std::optional<Matrix> inv = Inverse(sxx);
    if (!inv) return std::nullopt;

    fit.centre = meanY;
    fit.slopes.assign(k, 0.0);
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) fit.slopes[a] += (*inv)[a][b] * sxy[b];
    for (std::size_t i = 0; i < n; ++i) {
        double predicted = meanY;
        for (std::size_t j = 0; j < k; ++j) predicted += fit.slopes[j] * centred(j, i);
        const double e = y[i] - predicted;
        fit.ssResidual += weights[i] * e * e;
        fit.ssTotal += weights[i] * (y[i] - meanY) * (y[i] - meanY);
    }
    // At least 1 here, by the point-count check, so the division below is defined.
    fit.dof = static_cast<int>(n - k - 1);
    const double variance = fit.ssResidual / fit.dof;
    fit.residualSd = std::sqrt(variance);
    // Centred regressors make the centre uncorrelated with the slopes.
    fit.inverse.assign(k + 1, std::vector<double>(k + 1, 0.0));
    // Row and column 0 of the (k+1)-square matrix belong to the centre and are zero off the
    // diagonal; the rest is Sxx's inverse.
    fit.inverse[0][0] = 1 / sumW;
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) fit.inverse[a + 1][b + 1] = (*inv)[a][b];
    fit.covariance = fit.inverse;
    for (auto& row : fit.covariance)
        for (double& v : row) v *= variance;
    return fit;
}

std::vector<std::vector<double>> CholeskyLower(const std::vector<std::vector<double>>& c) {
    const std::size_t n = c.size();
    Matrix l(n, std::vector<double>(n, 0.0));
    for (std::size_t j = 0; j < n; ++j) {
        double d = c[j][j];
        for (std::size_t k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
        // When d is not positive the diagonal stays 0, column j stays zero in every row below, and
        // the factorisation goes on with the next column.
        if (!(d > 0)) continue;  // a direction without spread
        l[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = c[i][j];
            for (std::size_t k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
    return l;
}

}  // namespace kelvara::measure
