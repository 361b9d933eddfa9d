#include "BenchModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace km7240sim {

BenchModel::BenchModel(const BenchParameters& parameters)
    : parameters_(parameters),
      temperature_{parameters.roomTemperature, parameters.roomTemperature} {}

void BenchModel::Advance(double seconds) {
    if (!(seconds > 0)) return;
    for (int side = 0; side < 2; ++side) {
        const bool regulating = running_[side];
        const double target = regulating ? setPoint_[side] : parameters_.roomTemperature;
        const double tau =
            regulating ? parameters_.regulatorTimeConstant : parameters_.driftTimeConstant;
        temperature_[side] = target + (temperature_[side] - target) * std::exp(-seconds / tau);
    }
}

std::uint8_t BenchModel::PidStatus(Side side) const {
    if (!running_[side]) return 0;
    const bool settled = std::fabs(temperature_[side] - setPoint_[side]) < 0.5;
    return settled ? 0x03 : 0x01;
}

double BenchModel::OpenCircuitVoltage() const {
    return parameters_.couples * parameters_.seebeckPerCouple *
           (temperature_[kHot] - temperature_[kCold]);
}

double BenchModel::OuterResistance() const {
    if (loadLevel_ == 0) return std::numeric_limits<double>::infinity();
    return parameters_.genShunt + parameters_.loadShunt +
           1.0 / (loadLevel_ * parameters_.loadConductancePerStep);
}

BenchReading BenchModel::Read() const {
    const BenchParameters& p = parameters_;
    const double dT = temperature_[kHot] - temperature_[kCold];
    const double voc = OpenCircuitVoltage();
    const double current = loadLevel_ == 0 ? 0.0 : voc / (p.internalResistance + OuterResistance());

    BenchReading r;
    r.tHot = temperature_[kHot];
    r.tCold = temperature_[kCold];
    r.uGen = voc - current * p.internalResistance;
    r.uLoad = r.uGen - current * p.genShunt;
    const double joule = current * current * p.internalResistance;
    r.qCold = p.thermalConductance * dT + joule / 2;
    r.qHot = r.qCold + r.uGen * current;
    const double fullScale = lowCurrentRange_ ? p.lowRangeFullScale : p.highRangeFullScale;
    const double measured = std::clamp(current, -fullScale, fullScale);
    r.iGen = measured;
    r.iLoad = measured;
    r.uInput = p.supplyVoltage;
    return r;
}

}  // namespace km7240sim
