#pragma once
// Small, reproducible noise on what the board's converters read, so that the readouts look alive
// and a run with the same seed gives the same numbers. A scale of 0 turns it off.
#include <cstdint>
#include <random>

#include "BenchModel.h"

namespace km7240sim {

class MeasurementNoise {
public:
    MeasurementNoise(std::uint64_t seed, double scale) : engine_(seed), scale_(scale) {}
    BenchReading Apply(const BenchReading& reading);

private:
    double Jitter(double sigma);

    std::mt19937_64 engine_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    double scale_;
};

}  // namespace km7240sim
