#include "measure/RunUncertainty.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "measure/WeightedFit.h"

namespace kelvara::measure {

namespace {

constexpr double kKelvin = 273.15;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Directions in which the inputs move: the fit's three, then independent instrument errors.
enum Input : std::size_t {
    kUoc, kR, kS,
    kVoltGain, kCurrentGain, kHotOffset, kColdOffset, kQColdGain, kQHotGain, kShuntGain, kMppVolts,
    kZeroQCold, kZeroDeltaT, kMeanDeltaT,
    kInputs
};
using Shift = std::array<double, kInputs>;

double Div(double a, double b) { return b != 0 ? a / b : kNaN; }

FigureValues Evaluate(const FigureInputs& in, const Shift& d) {
    const double gu = 1 + d[kVoltGain], gi = 1 + d[kCurrentGain];
    // A reading that is (1 + g) times the truth: the fitted line scales the same way, and the GEN
    // shunt a LOAD run was corrected with adds its own error to R.
    const double uoc = (in.uoc + d[kUoc]) * gu;
    const double r = (in.r + d[kR] + in.rGen * d[kShuntGain]) * gu / gi;
    const double hot = in.hotC + d[kHotOffset], cold = in.coldC + d[kColdOffset];
    const double dT = hot - cold + d[kMeanDeltaT];
    const double tm = (hot + cold) / 2 + kKelvin;
    FigureValues v{};
    v.uoc = uoc;
    v.r = r;
    v.isc = Div(uoc, r);
    v.pmax = Div(uoc * uoc, 4 * r);
    v.s = Div(uoc, dT);
    v.k = kNaN;
    if (in.zeroDeltaT && in.zeroQCold)
        v.k = Div((*in.zeroQCold + d[kZeroQCold]) * (1 + d[kQColdGain]),
                  *in.zeroDeltaT + d[kZeroDeltaT] + d[kHotOffset] - d[kColdOffset]);
    v.zt = Div(v.s * v.s * tm, r * v.k);
    v.etaMpp = kNaN;
    if (in.mppVolts && in.mppAmps && in.mppQHot)
        v.etaMpp = Div(100 * (*in.mppVolts + d[kMppVolts]) * gu * *in.mppAmps * gi, *in.mppQHot * (1 + d[kQHotGain]));
    return v;
}

constexpr double FigureValues::* kFields[] = {&FigureValues::uoc, &FigureValues::r,  &FigureValues::isc,
                                              &FigureValues::pmax, &FigureValues::s, &FigureValues::k,
                                              &FigureValues::zt,  &FigureValues::etaMpp};

}  // namespace

FigureValues EvaluateFigures(const FigureInputs& in) { return Evaluate(in, Shift{}); }

FigureValues PropagateUncertainty(const FigureInputs& in, const InstrumentUncertainty& instruments) {
    // The inputs' covariance: the fit's block, and the instruments' independent errors.
    std::vector<std::vector<double>> cov(kInputs, std::vector<double>(kInputs, 0.0));
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) cov[a][b] = in.fitCov[a][b];
    const double currentPct2 = instruments.currentPct * instruments.currentPct +
                               instruments.shuntPct * instruments.shuntPct;
    cov[kVoltGain][kVoltGain] = std::pow(instruments.voltagePct / 100, 2);
    cov[kCurrentGain][kCurrentGain] = currentPct2 / 1e4;
    cov[kHotOffset][kHotOffset] = cov[kColdOffset][kColdOffset] = std::pow(instruments.temperatureK, 2);
    cov[kQColdGain][kQColdGain] = cov[kQHotGain][kQHotGain] = std::pow(instruments.heatPct / 100, 2);
    cov[kShuntGain][kShuntGain] = in.rGen > 0 ? std::pow(instruments.shuntPct / 100, 2) : 0.0;
    cov[kMppVolts][kMppVolts] = in.residualSd * in.residualSd;
    cov[kZeroQCold][kZeroQCold] = in.zeroQColdSe * in.zeroQColdSe;
    cov[kZeroDeltaT][kZeroDeltaT] = in.zeroDeltaTSe * in.zeroDeltaTSe;
    cov[kMeanDeltaT][kMeanDeltaT] = in.meanDeltaTSe * in.meanDeltaTSe;

    // Each column of the Cholesky factor is one independent direction of one standard deviation;
    // a small step along it, scaled back, is the figure's change per standard deviation.
    const auto l = CholeskyLower(cov);
    constexpr double kStep = 1e-3;
    FigureValues sum{};
    for (std::size_t col = 0; col < kInputs; ++col) {
        Shift plus{}, minus{};
        bool any = false;
        for (std::size_t row = 0; row < kInputs; ++row) {
            plus[row] = kStep * l[row][col];
            minus[row] = -plus[row];
            any = any || l[row][col] != 0;
        }
        if (!any) continue;
        const FigureValues up = Evaluate(in, plus), down = Evaluate(in, minus);
        for (auto field : kFields) {
            const double slope = (up.*field - down.*field) / (2 * kStep);
            sum.*field += slope * slope;
        }
    }
    const FigureValues base = EvaluateFigures(in);
    for (auto field : kFields) sum.*field = std::isfinite(base.*field) ? std::sqrt(sum.*field) : kNaN;
    return sum;
}

}  // namespace kelvara::measure
