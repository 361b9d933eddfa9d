#include "measure/RateFit.h"

#include <algorithm>
#include <cmath>

namespace kelvara::measure {

void RateFit::Add(double seconds, double value) {
    if (n_ == 0) first_ = seconds;
    last_ = seconds;
    ++n_;
    const double dt = seconds - meanT_;
    const double dx = value - meanX_;
    meanT_ += dt / n_;
    meanX_ += dx / n_;
    ctt_ += dt * (seconds - meanT_);
    ctx_ += dt * (value - meanX_);
    cxx_ += dx * (value - meanX_);
}

std::optional<double> RateFit::Rate() const {
    if (n_ < 2 || !(ctt_ > 0)) return std::nullopt;
    return ctx_ / ctt_;
}

std::optional<double> RateFit::RateError() const {
    if (n_ < 3 || !(ctt_ > 0)) return std::nullopt;
    // Rounding may leave the residual sum a hair below zero for samples exactly on a line.
    const double residual = std::max(0.0, cxx_ - ctx_ * ctx_ / ctt_);
    return std::sqrt(residual / (n_ - 2) / ctt_);
}

}  // namespace kelvara::measure
