#pragma once
// Standard uncertainties (k = 1, GUM) of a run's figures. Every figure is a function of the same
// few inputs: the fitted Uoc, R and drift slope (with their covariance from the weighted fit), the
// mean temperatures, the heat flows at the point nearest I = 0 and the readings at the
// maximum-power point, each moved by the instruments' calibration errors (a gain on every
// voltage, current and heat flow, an offset on each temperature sensor). The figures' sensitivity
// to each independent direction of that input spread is taken by central differences and summed
// in quadrature, so the correlations (S and K share 1/dT, ZT combines S^2, R and K) carry through
// without a formula per figure. Pure.
#include <optional>

#include "measure/InstrumentUncertainty.h"

namespace kelvara::measure {

struct FigureInputs {
    double uoc = 0, r = 0, sFit = 0;
    double fitCov[3][3] = {};          // (Uoc, R, s)
    double residualSd = 0;             // V: a single point's voltage scatter
    double hotC = 0, coldC = 0;        // means over the run
    // At the point nearest I = 0 (K), when there is one.
    std::optional<double> zeroDeltaT, zeroQCold, zeroQHot;
    // The standard errors of those two means (their lines' scatter over the root of their count;
    // 0 when a single line leaves it unknown): K rests on one point, so its own scatter counts.
    double zeroDeltaTSe = 0, zeroQColdSe = 0;
    // At the measured maximum-power point (the efficiency there), when there is one.
    std::optional<double> mppVolts, mppAmps, mppQHot;
    // The standard error of the run's mean dT from the sensors' scatter: S = Uoc / dT carries it.
    double meanDeltaTSe = 0;
    double rGen = 0;                   // ohm, the shunt a LOAD run was corrected with (else 0)
};

// The figures as the inputs give them (NaN where not computable).
struct FigureValues {
    double uoc, r, isc, pmax, s, k, zt, etaMpp;
};
FigureValues EvaluateFigures(const FigureInputs& in);

FigureValues PropagateUncertainty(const FigureInputs& in, const InstrumentUncertainty& instruments);

}  // namespace kelvara::measure
