#pragma once
// The least-squares straight line of a reading against time, kept up to date as samples come:
// its slope (the reading's rate), the slope's standard error and the reading's mean. Each sample
// costs the same however many came before (running co-moments, stable for long windows).
#include <optional>

namespace kelvara::measure {

class RateFit {
public:
    void Add(double seconds, double value);
    void Reset() { *this = RateFit{}; }

    int Count() const { return n_; }
    double SpanSeconds() const { return n_ ? last_ - first_ : 0.0; }
    double Mean() const { return meanX_; }
    // Per second; none until two samples at different times.
    std::optional<double> Rate() const;
    // The standard error of that rate from the scatter about the line; none below three samples.
    std::optional<double> RateError() const;

private:
    int n_ = 0;
    double first_ = 0, last_ = 0;
    double meanT_ = 0, meanX_ = 0;
    double ctt_ = 0, ctx_ = 0, cxx_ = 0;
};

}  // namespace kelvara::measure
