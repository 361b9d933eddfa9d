#pragma once
// The bench behind the board: a HOT and a COLD block, each pulled toward its setpoint while its
// regulator runs and drifting back to room temperature otherwise (first order), a thermoelectric
// generator between them and the electronic load with its two current shunts.
//
// The module between the blocks follows the standard generator equations, temperatures in kelvin:
//   U = S x dT - I x R                         (at the module's terminals)
//   QHot  = K x dT + S x Th x I - I^2 x R / 2  (heat taken from the HOT block)
//   QCold = K x dT + S x Tc x I + I^2 x R / 2  (heat given to the COLD block)
// with S the whole module's Seebeck coefficient, R its internal resistance (rising with the
// module's mean temperature by its temperature coefficient) and K its thermal conductance. So
// QHot - QCold is the electrical power at the terminals, U x I.
//
// Electrical circuit, in series: the module -> GEN shunt -> LOAD shunt -> load. The load is a
// conductance of `loadConductancePerStep` per step of the 0..255 load setting; 0 leaves the
// circuit open. UGen is the module's terminal voltage, ULoad the voltage after the GEN shunt; both
// currents are the one series current, so the UGen/IGen points of a load sweep lie on the straight
// line UGen = S x dT - R x I and the power peaks where the outer resistance matches R.
#include <cstdint>

namespace km7240sim {

enum Side { kHot = 0, kCold = 1 };

struct BenchParameters {
    double roomTemperature = 25.0;         // °C
    double regulatorTimeConstant = 3.0;    // s, approach to the setpoint while regulating
    double driftTimeConstant = 40.0;       // s, drift to room temperature while not regulating
    // A 40 x 40 mm bismuth-telluride module of 127 couples: ZT about 0.75 near room temperature.
    double seebeck = 127 * 0.0004;         // V/K, whole module
    double internalResistance = 1.5;       // ohm at resistanceReference
    double resistanceTempco = 0.0;         // 1/K: R x (1 + tempco x (Tm - resistanceReference))
    double resistanceReference = 25.0;     // °C
    double genShunt = 0.324637711;         // ohm, what the board reports in its "41" answer
    double loadShunt = 0.311627895;        // ohm
    double loadConductancePerStep = 0.01;  // S per load step (255 steps: 0.39 ohm)
    double thermalConductance = 0.8;       // W/K through the module
    double supplyVoltage = 24.0;           // V
    double lowRangeFullScale = 1.0;        // A; the low current range clips above it
    double highRangeFullScale = 10.0;      // A
};

struct BenchReading {
    double tHot = 0, tCold = 0, qHot = 0, qCold = 0;
    double uGen = 0, uLoad = 0, iGen = 0, iLoad = 0, uInput = 0;
};

class BenchModel {
public:
    explicit BenchModel(const BenchParameters& parameters = {});

    // Moves the temperatures on by `seconds` (exact solution of the first-order law, any step).
    void Advance(double seconds);

    void SetRegulator(Side side, bool running) { running_[side] = running; }
    void SetSetPoint(Side side, double celsius) { setPoint_[side] = celsius; }
    void SetTemperature(Side side, double celsius) { temperature_[side] = celsius; }
    void SetLoadLevel(std::uint8_t level) { loadLevel_ = level; }
    void SetLowCurrentRange(bool low) { lowCurrentRange_ = low; }

    bool Regulating(Side side) const { return running_[side]; }
    double SetPoint(Side side) const { return setPoint_[side]; }
    double Temperature(Side side) const { return temperature_[side]; }
    std::uint8_t LoadLevel() const { return loadLevel_; }
    bool LowCurrentRange() const { return lowCurrentRange_; }
    const BenchParameters& Parameters() const { return parameters_; }

    // Regulator status byte: bit 0 running, bit 1 running and within 0.5 K of the setpoint.
    std::uint8_t PidStatus(Side side) const;

    // What the board's converters would read now, without noise.
    BenchReading Read() const;

    double OpenCircuitVoltage() const;
    // The module's internal resistance at its present mean temperature.
    double InternalResistance() const;
    // Resistance outside the generator (shunts and load); infinite with the load off.
    double OuterResistance() const;

private:
    BenchParameters parameters_;
    double temperature_[2];
    double setPoint_[2] = {100.0, 20.0};
    bool running_[2] = {false, false};
    std::uint8_t loadLevel_ = 0;
    bool lowCurrentRange_ = false;
};

}  // namespace km7240sim
