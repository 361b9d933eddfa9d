#pragma once
// The operator's standard uncertainties (k = 1) of the bench's instruments, the part of each
// figure's uncertainty that the scatter of the points cannot show: a calibration error moves
// every point of a run the same way.
namespace kelvara::measure {

struct InstrumentUncertainty {
    double temperatureK = 0;  // each temperature sensor (its offset), K
    double heatPct = 0;       // each heat-flow reading (its gain), % of the reading
    double voltagePct = 0;    // the voltage readings' gain, % of the reading
    double currentPct = 0;    // the current readings' gain, % of the reading
    double shuntPct = 0;      // the shunt resistances, % (a current is a shunt's voltage over it)
};

}  // namespace kelvara::measure
