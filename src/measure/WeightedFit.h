#pragma once
// Weighted linear least squares y = c + b1*(x1 - x1bar) + b2*(x2 - x2bar) + ... with the
// parameters' covariance. The regressors are centred on their weighted means so that a line far
// from the origin (volts against tens of milliamperes) loses no digits to cancellation. Pure.
#include <cstddef>
#include <optional>
#include <vector>

namespace kelvara::measure {

struct WeightedFit {
    double centre = 0;               // c: the fitted y at the regressors' weighted means
    std::vector<double> slopes;      // b1, b2, ... in the order of the regressors
    std::vector<double> means;       // the regressors' weighted means
    // Covariance of (c, b1, b2, ...), scaled by the residual variance, so that equal weights give
    // the ordinary least-squares covariance and weights known only up to a factor still do.
    std::vector<std::vector<double>> covariance;
    // The same without that scaling, (X'WX)^-1: the covariance when the weights are 1/variance.
    std::vector<std::vector<double>> inverse;
    double residualSd = 0;           // sqrt(weighted sum of squared residuals / dof), unit weight
    double ssResidual = 0;           // weighted
    double ssTotal = 0;              // weighted, about the weighted mean of y
    int dof = 0;                     // points - parameters
};

// Nothing when there are fewer points than parameters + 1, a weight is not positive, or the
// regressors are (nearly) linearly dependent (|correlation| above 1 - 1e-9 for two of them).
std::optional<WeightedFit> FitWeighted(const std::vector<std::vector<double>>& regressors,
                                       const std::vector<double>& y, const std::vector<double>& weights);

// The covariance matrix's lower Cholesky factor (rows), a zero column where the matrix is only
// positive semi-definite. For propagating correlated inputs along independent directions.
std::vector<std::vector<double>> CholeskyLower(const std::vector<std::vector<double>>& covariance);

}  // namespace kelvara::measure
