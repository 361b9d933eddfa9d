#pragma once
// The module's parameters from one sweep: a least-squares line U = Uoc - R*I over the points, the
// power curve, the temperature difference and the heat flows. Pure functions.
//
// A figure that cannot be computed is absent, with the reason why; it is never a NaN.
#include <optional>
#include <string>
#include <vector>

#include "measure/SweepRun.h"

namespace kelvara::measure {

// A computed figure, or the reason it could not be computed ("fewer than three distinct currents",
// "R <= 0", "dT < 1 K", "K <= 0", "non-finite input", ...).
struct Figure {
    std::optional<double> value;
    std::string reason;

    static Figure Of(double v);
    static Figure Absent(std::string why);
    bool has_value() const { return value.has_value(); }
};

struct RunResults {
    Figure Uoc, R, Isc, R2, residualSd;   // V, ohm, A, 1, V
    Figure Pmax, IAtPmax;                 // fitted: Uoc^2/(4R) at Isc/2 (W, A)
    Figure PmaxMeasured;                  // largest U*I among the points (W)
    int mppIndex = -1;                    // index of that point in the run, -1 when none
    Figure dT, dTDrift;                   // mean of THot - TCold, its max - min (K)
    Figure THot, TCold;                   // means over the points (Celsius)
    Figure S, SCouple;                    // V/K: Uoc/dT, and per couple
    Figure K, KHot;                       // W/K: QCold/dT and QHot/dT at the point nearest I = 0
    Figure ZT;                            // S^2 * Tm / (R * K), Tm in kelvin
    Figure etaMpp, etaMax;                // percent
    // QHot - QCold - U*I at every point (W); NaN at a point whose own readings are not finite
    // (the CSV writer leaves that field empty), so that the indices stay those of the run.
    std::vector<double> balance;
    int points = 0;
};

inline constexpr double kKelvinOffset = 273.15;

RunResults AnalyzeRun(const SweepRun& run);

// QHot - QCold - U*I of one point (W); nothing when a reading it needs is not finite.
std::optional<double> PointBalance(const SweepPoint& point, Source source);

}  // namespace kelvara::measure
