/*
 * Adds seeded Gaussian jitter to the converter readings, nine draws per reading in a fixed order,
 * so equal seeds and equal calls give equal numbers.
 */
#include "MeasurementNoise.h"

namespace km7240sim {

double MeasurementNoise::Jitter(double sigma) {
    // With scale 0 nothing is drawn, so the engine stays where it was.
    return scale_ == 0 ? 0.0 : normal_(engine_) * sigma * scale_;
}

BenchReading MeasurementNoise::Apply(const BenchReading& reading) {
    BenchReading r = reading;
    r.tHot += Jitter(0.02);
    r.tCold += Jitter(0.02);
    r.qHot += Jitter(0.005);
    r.qCold += Jitter(0.005);
    r.uGen += Jitter(0.0003);
    r.uLoad += Jitter(0.0003);
    r.iGen += Jitter(0.0002);
    r.iLoad += Jitter(0.0002);
    r.uInput += Jitter(0.01);
    return r;
}

}  // namespace km7240sim
