#pragma once
// The module's parameters from one sweep: the weighted line U = Uoc + s*(dT - dTbar) - R*I over
// the points (IvLineFit), the power curve, the temperature difference and the heat flows, each
// with its standard uncertainty (RunUncertainty) and the run's warning flags. Pure functions.
//
// A figure that cannot be computed is absent, with the reason why; it is never a NaN. A LOAD run
// is analysed at the module's terminals (ULoad + ILoad*RGen), so its figures are the module's.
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
    Figure Vmp, fillFactor;               // the line's voltage at IAtPmax (V); PmaxMeasured/(Uoc*Isc)
    int mppIndex = -1;                    // index of that point in the run, -1 when none
    Figure dT, dTDrift;                   // mean of THot - TCold, its max - min (K)
    Figure THot, TCold;                   // means over the points (Celsius)
    Figure S, SCouple;                    // V/K: Uoc/dT, and per couple
    Figure K, KHot;                       // W/K: QCold/dT and QHot/dT at the point nearest I = 0
    Figure ZT;                            // S^2 * Tm / (R * K), Tm in kelvin
    Figure etaMpp, etaMax;                // percent
    Figure Tm;                            // (THot + TCold) / 2, Celsius
    Figure SFit;                          // V/K, the drift term's slope: a check on S
    Figure dTRate;                        // K/min, least-squares rate of dT over the run
    double dTRateSe = 0;                  // K/min, its standard error (from the scatter about it)
    Figure balanceFrac;                   // sum of the balance over the sum of QHot
    Figure mppBracketed;                  // 1 when points of the power curve's top 10 % lie on
                                          // both sides of Isc/2, else 0
    // Standard uncertainties (k = 1) of the figures of the same name.
    Figure uUoc, uR, uIsc, uPmax, uS, uK, uZT, uEtaMpp;
    int couples = 0;                      // N, 0 when not given
    int unsettledPoints = 0;
    bool loadCorrected = false;
    // Words from "drift", "unsettled", "mpp-not-bracketed", "reversed", "load-corrected",
    // "balance", "few-points", in that order.
    std::vector<std::string> flags;
    // 100 * U*I / QHot at every point (%): the measured efficiency curve; NaN where not computable.
    std::vector<double> eta;
    int etaPeakIndex = -1;                // its maximum, -1 when none
    // QHot - QCold - U*I at every point (W); NaN at a point whose own readings are not finite
    // (the CSV writer leaves that field empty), so that the indices stay those of the run.
    std::vector<double> balance;
    int points = 0;
};

inline constexpr double kKelvinOffset = 273.15;
// Heat the bench does not account for, beyond this share of QHot, flags the run "balance".
inline constexpr double kBalanceFlagFraction = 0.05;
// A line resting on fewer residual degrees of freedom than this flags the run "few-points": its
// scatter, and the uncertainties built on it, are then poorly known.
inline constexpr int kFewPointsDof = 3;

RunResults AnalyzeRun(const SweepRun& run);

// The flags joined by ';' as results.csv writes them.
std::string FlagsText(const RunResults& results);

// QHot - QCold - U*I of one point (W), U the module's voltage; nothing when a reading it needs is
// not finite.
std::optional<double> PointBalance(const SweepPoint& point, Source source);

}  // namespace kelvara::measure
