#include "measure/RunAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

namespace kelvara::measure {

Figure Figure::Of(double v) {
    // An overflow or a division that slipped through must not reach a display as "nan" or "inf".
    if (!std::isfinite(v)) return Absent("non-finite result");
    return Figure{v, {}};
}

Figure Figure::Absent(std::string why) { return Figure{std::nullopt, std::move(why)}; }

std::optional<double> PointBalance(const SweepPoint& point, Source source) {
    const double volts = PointVolts(point, source);
    const double amps = PointAmps(point, source);
    const double hot = point.values.QHot;
    const double cold = point.values.QCold;
    if (!std::isfinite(volts) || !std::isfinite(amps) || !std::isfinite(hot) || !std::isfinite(cold))
        return std::nullopt;
    return hot - cold - volts * amps;
}

namespace {

constexpr const char* kNoPoints = "no points";
constexpr const char* kNonFinite = "non-finite input";
constexpr const char* kFewCurrents = "fewer than three distinct currents";
constexpr const char* kRNotPositive = "R <= 0";
constexpr const char* kSmallDeltaT = "dT < 1 K";
constexpr const char* kKNotPositive = "K <= 0";
constexpr const char* kQHotNotPositive = "QHot <= 0";
constexpr const char* kNoCouples = "no couple count";
constexpr const char* kNoVariation = "U does not vary";
constexpr const char* kBelowAbsoluteZero = "temperature below absolute zero";

constexpr double kMinDeltaT = 1.0;

// The first absent figure among a result's inputs decides why the result is absent too.
template <typename... Figures>
const Figure* FirstAbsent(const Figure& first, const Figures&... rest) {
    for (const Figure* f : {&first, &rest...})
        if (!f->has_value()) return f;
    return nullptr;
}

double Val(const Figure& f) { return *f.value; }

struct Line {
    Figure uoc, r, r2, residualSd;
};

// Least squares over (I, U) with both centred on their means, so that a line far from the origin
// (volts against tens of milliamperes) loses no digits to cancellation.
Line FitLine(const std::vector<double>& amps, const std::vector<double>& volts) {
    const std::size_t n = amps.size();
    double meanI = 0, meanU = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanI += amps[i];
        meanU += volts[i];
    }
    meanI /= static_cast<double>(n);
    meanU /= static_cast<double>(n);
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = amps[i] - meanI;
        const double dy = volts[i] - meanU;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    const double slope = sxy / sxx;  // sxx > 0: the caller saw three distinct currents
    double ssRes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = volts[i] - (meanU + slope * (amps[i] - meanI));
        ssRes += e * e;
    }
    Line line;
    line.uoc = Figure::Of(meanU - slope * meanI);
    const double r = -slope;
    line.r = r > 0 ? Figure::Of(r) : Figure::Absent(kRNotPositive);
    line.r2 = syy > 0 ? Figure::Of(1.0 - ssRes / syy) : Figure::Absent(kNoVariation);
    line.residualSd = Figure::Of(std::sqrt(ssRes / static_cast<double>(n - 2)));
    return line;
}

bool HasThreeDistinct(const std::vector<double>& values) {
    if (values.empty()) return false;
    const double first = values.front();
    std::optional<double> second;
    for (double v : values) {
        if (v == first) continue;
        if (!second) second = v;
        else if (v != *second) return true;
    }
    return false;
}

void SetAll(std::initializer_list<Figure*> figures, const std::string& why) {
    for (Figure* f : figures) *f = Figure::Absent(why);
}

}  // namespace

RunResults AnalyzeRun(const SweepRun& run) {
    RunResults res;
    const auto& pts = run.points;
    res.points = static_cast<int>(pts.size());
    res.balance.reserve(pts.size());
    for (const auto& p : pts) res.balance.push_back(PointBalance(p, run.source).value_or(std::nan("")));

    if (pts.empty()) {
        SetAll({&res.Uoc, &res.R, &res.Isc, &res.R2, &res.residualSd, &res.Pmax, &res.IAtPmax,
                &res.PmaxMeasured, &res.dT, &res.dTDrift, &res.THot, &res.TCold, &res.S, &res.SCouple,
                &res.K, &res.KHot, &res.ZT, &res.etaMpp, &res.etaMax},
               kNoPoints);
        return res;
    }

    // Voltage and current: the line, the measured maximum-power point, the point nearest I = 0.
    std::vector<double> volts, amps;
    volts.reserve(pts.size());
    amps.reserve(pts.size());
    bool electricalFinite = true;
    for (const auto& p : pts) {
        volts.push_back(PointVolts(p, run.source));
        amps.push_back(PointAmps(p, run.source));
        electricalFinite = electricalFinite && std::isfinite(volts.back()) && std::isfinite(amps.back());
    }
    int nearestZero = -1;
    if (!electricalFinite) {
        SetAll({&res.Uoc, &res.R, &res.Isc, &res.R2, &res.residualSd, &res.Pmax, &res.IAtPmax,
                &res.PmaxMeasured},
               kNonFinite);
    } else {
        double best = -INFINITY;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const double power = volts[i] * amps[i];
            if (power > best) {
                best = power;
                res.mppIndex = static_cast<int>(i);
            }
            if (nearestZero < 0 || std::fabs(amps[i]) < std::fabs(amps[static_cast<std::size_t>(nearestZero)]))
                nearestZero = static_cast<int>(i);
        }
        res.PmaxMeasured = Figure::Of(best);

        if (!HasThreeDistinct(amps)) {
            SetAll({&res.Uoc, &res.R, &res.R2, &res.residualSd}, kFewCurrents);
        } else {
            Line line = FitLine(amps, volts);
            res.Uoc = line.uoc;
            res.R = line.r;
            res.R2 = line.r2;
            res.residualSd = line.residualSd;
        }
        if (const Figure* missing = FirstAbsent(res.Uoc, res.R)) {
            SetAll({&res.Isc, &res.Pmax, &res.IAtPmax}, missing->reason);
        } else {
            res.Isc = Figure::Of(Val(res.Uoc) / Val(res.R));
            res.Pmax = Figure::Of(Val(res.Uoc) * Val(res.Uoc) / (4 * Val(res.R)));
            res.IAtPmax = res.Isc.has_value() ? Figure::Of(Val(res.Isc) / 2) : res.Isc;
        }
    }

    // Temperatures.
    bool thermalFinite = true;
    double sumHot = 0, sumCold = 0, minDT = INFINITY, maxDT = -INFINITY;
    for (const auto& p : pts) {
        const double hot = p.values.THot, cold = p.values.TCold;
        if (!std::isfinite(hot) || !std::isfinite(cold)) {
            thermalFinite = false;
            break;
        }
        sumHot += hot;
        sumCold += cold;
        minDT = std::min(minDT, hot - cold);
        maxDT = std::max(maxDT, hot - cold);
    }
    if (!thermalFinite) {
        SetAll({&res.dT, &res.dTDrift, &res.THot, &res.TCold}, kNonFinite);
    } else {
        const double n = static_cast<double>(pts.size());
        res.THot = Figure::Of(sumHot / n);
        res.TCold = Figure::Of(sumCold / n);
        res.dT = Figure::Of(Val(res.THot) - Val(res.TCold));
        res.dTDrift = Figure::Of(maxDT - minDT);
    }
    // The figures per kelvin need a difference well clear of the sensors' offsets.
    Figure usableDT = res.dT;
    if (usableDT.has_value() && Val(usableDT) < kMinDeltaT) usableDT = Figure::Absent(kSmallDeltaT);

    // Seebeck coefficient.
    if (const Figure* missing = FirstAbsent(res.Uoc, usableDT)) {
        SetAll({&res.S, &res.SCouple}, missing->reason);
    } else {
        res.S = Figure::Of(Val(res.Uoc) / Val(usableDT));
        res.SCouple = run.couples > 0 ? Figure::Of(Val(res.S) / run.couples) : Figure::Absent(kNoCouples);
    }

    // Thermal conductance at the point nearest I = 0, where the heat flows are pure conduction. The
    // point's own dT is used: that is the difference the heat flowed across at that moment.
    if (nearestZero < 0) {
        SetAll({&res.K, &res.KHot}, kNonFinite);
    } else {
        const auto& v = pts[static_cast<std::size_t>(nearestZero)].values;
        const double pointDT = static_cast<double>(v.THot) - v.TCold;
        const double qCold = v.QCold, qHot = v.QHot;
        if (!usableDT.has_value()) {
            SetAll({&res.K, &res.KHot}, usableDT.reason);
        } else if (pointDT < kMinDeltaT) {
            SetAll({&res.K, &res.KHot}, kSmallDeltaT);
        } else {
            res.K = !std::isfinite(qCold)    ? Figure::Absent(kNonFinite)
                    : qCold / pointDT <= 0.0 ? Figure::Absent(kKNotPositive)
                                             : Figure::Of(qCold / pointDT);
            res.KHot = std::isfinite(qHot) ? Figure::Of(qHot / pointDT) : Figure::Absent(kNonFinite);
        }
    }

    // Figure of merit and ideal efficiency, from the mean temperatures in kelvin.
    if (const Figure* missing = FirstAbsent(res.S, res.R, res.K)) {
        res.ZT = Figure::Absent(missing->reason);
    } else {
        const double tm = (Val(res.THot) + Val(res.TCold)) / 2 + kKelvinOffset;
        res.ZT = tm > 0 ? Figure::Of(Val(res.S) * Val(res.S) * tm / (Val(res.R) * Val(res.K)))
                        : Figure::Absent(kBelowAbsoluteZero);
    }
    if (const Figure* missing = FirstAbsent(res.ZT)) {
        res.etaMax = Figure::Absent(missing->reason);
    } else {
        const double th = Val(res.THot) + kKelvinOffset;
        const double tc = Val(res.TCold) + kKelvinOffset;
        const double root = std::sqrt(1 + Val(res.ZT));
        res.etaMax = tc > 0 ? Figure::Of(100 * (th - tc) / th * (root - 1) / (root + tc / th))
                            : Figure::Absent(kBelowAbsoluteZero);
    }

    // Efficiency at the measured maximum-power point.
    if (!res.PmaxMeasured.has_value()) {
        res.etaMpp = Figure::Absent(res.PmaxMeasured.reason);
    } else {
        const double qHot = pts[static_cast<std::size_t>(res.mppIndex)].values.QHot;
        res.etaMpp = !std::isfinite(qHot) ? Figure::Absent(kNonFinite)
                     : qHot <= 0         ? Figure::Absent(kQHotNotPositive)
                                         : Figure::Of(100 * Val(res.PmaxMeasured) / qHot);
    }
    return res;
}

}  // namespace kelvara::measure
