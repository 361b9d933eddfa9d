/*
 * Simulates the bench physics behind the board. Advance moves both block temperatures on in time
 * by the exact first-order law: toward the setpoint while that side's regulator runs, toward room
 * temperature while it does not. Read then takes those temperatures, the load level and the
 * current range and turns them into one noiseless reading from the generator equations. The
 * setters only store state, so a reading reflects the temperatures as of the last Advance.
 */
#include "BenchModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace km7240sim {

BenchModel::BenchModel(const BenchParameters& parameters)
    : parameters_(parameters),
      temperature_{parameters.roomTemperature, parameters.roomTemperature} {}

void BenchModel::Advance(double seconds) {
    // Zero, negative and NaN steps all leave the temperatures unchanged; the negated comparison is
    // what catches NaN.
    if (!(seconds > 0)) return;
    for (int side = 0; side < 2; ++side) {
        const bool regulating = running_[side];
        const double target = regulating ? setPoint_[side] : parameters_.roomTemperature;
        const double tau =
            regulating ? parameters_.regulatorTimeConstant : parameters_.driftTimeConstant;
        // This is the exact solution for any step length. For example, with tau 3 s, target 100
        // and a start at 25, one 3 s step gives 100 - 75 x e^-1, about 72.4.
        temperature_[side] = target + (temperature_[side] - target) * std::exp(-seconds / tau);
    }
}

std::uint8_t BenchModel::PidStatus(Side side) const {
    if (!running_[side]) return 0;
    const bool settled = std::fabs(temperature_[side] - setPoint_[side]) < 0.5;
    // A stopped regulator reports 0. A running one reports 0x01 until it is strictly within 0.5 K
    // of its setpoint, and 0x03 from then on.
    return settled ? 0x03 : 0x01;
}

double BenchModel::OpenCircuitVoltage() const {
    return parameters_.seebeck * (temperature_[kHot] - temperature_[kCold]);
}

double BenchModel::InternalResistance() const {
    const double mean = (temperature_[kHot] + temperature_[kCold]) / 2;
    return parameters_.internalResistance *
           (1 + parameters_.resistanceTempco * (mean - parameters_.resistanceReference));
}

double BenchModel::OuterResistance() const {
    // Load level 0 means the circuit is open, so no current flows.
    if (loadLevel_ == 0) return std::numeric_limits<double>::infinity();
    return parameters_.genShunt + parameters_.loadShunt +
           1.0 / (loadLevel_ * parameters_.loadConductancePerStep);
}

BenchReading BenchModel::Read() const {
    constexpr double kKelvin = 273.15;
    const BenchParameters& p = parameters_;
    const double dT = temperature_[kHot] - temperature_[kCold];
    const double voc = OpenCircuitVoltage();
    const double r = InternalResistance();
    // The open circuit is handled explicitly, so the current is exactly zero there.
    const double current = loadLevel_ == 0 ? 0.0 : voc / (r + OuterResistance());

    BenchReading reading;
    reading.tHot = temperature_[kHot];
    reading.tCold = temperature_[kCold];
    reading.uGen = voc - current * r;
    reading.uLoad = reading.uGen - current * p.genShunt;
    const double joule = current * current * r;
    // The Peltier term needs absolute temperatures, hence the kelvin offset. Half of the Joule
    // heat is subtracted on the HOT side and the other half added on the COLD side, so QHot -
    // QCold equals U x I.
    reading.qHot = p.thermalConductance * dT + p.seebeck * (temperature_[kHot] + kKelvin) * current - joule / 2;
    reading.qCold = p.thermalConductance * dT + p.seebeck * (temperature_[kCold] + kKelvin) * current + joule / 2;
    const double fullScale = lowCurrentRange_ ? p.lowRangeFullScale : p.highRangeFullScale;
    // Only the reported current is clipped to the selected range's full scale; the voltages and
    // heat flows use the true current. Both currents report the one series current.
    const double measured = std::clamp(current, -fullScale, fullScale);
    reading.iGen = measured;
    reading.iLoad = measured;
    reading.uInput = p.supplyVoltage;
    return reading;
}

}  // namespace km7240sim
