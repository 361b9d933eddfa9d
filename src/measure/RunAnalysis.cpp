#include "measure/RunAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "measure/IvLineFit.h"
#include "measure/MaximumPower.h"
#include "measure/PointWeights.h"
#include "measure/RunUncertainty.h"
#include "measure/WeightedFit.h"

namespace kelvara::measure {

Figure Figure::Of(double v) {
    // An overflow or a division that slipped through must not reach a display as "nan" or "inf".
    if (!std::isfinite(v)) return Absent("non-finite result");
    return Figure{v, {}};
}

Figure Figure::Absent(std::string why) { return Figure{std::nullopt, std::move(why)}; }

std::optional<double> PointBalance(const SweepPoint& point, Source source) {
    const double volts = ModuleVolts(point, source);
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
constexpr const char* kSteadyDeltaT = "dT too steady to fit its slope";
constexpr const char* kNoTimes = "no time between the points";

constexpr double kMinDeltaT = 1.0;

// The first absent figure among a result's inputs decides why the result is absent too.
template <typename... Figures>
const Figure* FirstAbsent(const Figure& first, const Figures&... rest) {
    for (const Figure* f : {&first, &rest...})
        if (!f->has_value()) return f;
    return nullptr;
}

double Val(const Figure& f) { return *f.value; }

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

// The module's voltage and current at each point, and the points the figures single out.
struct Electrical {
    std::vector<double> volts, amps, deltaT;
    bool finite = true;
    int nearestZero = -1;    // the point nearest I = 0
};

Electrical ElectricalStep(const SweepRun& run, RunResults& res) {
    Electrical e;
    for (const auto& p : run.points) {
        e.volts.push_back(ModuleVolts(p, run.source));
        e.amps.push_back(PointAmps(p, run.source));
        e.deltaT.push_back(static_cast<double>(p.values.THot) - p.values.TCold);
        e.finite = e.finite && std::isfinite(e.volts.back()) && std::isfinite(e.amps.back());
    }
    res.loadCorrected = !run.points.empty() && std::all_of(run.points.begin(), run.points.end(), [&](const SweepPoint& p) {
        return LoadCorrected(p, run.source);
    });
    if (!e.finite) {
        res.PmaxMeasured = Figure::Absent(kNonFinite);
        return e;
    }
    double best = -INFINITY;
    for (std::size_t i = 0; i < e.volts.size(); ++i) {
        const double power = e.volts[i] * e.amps[i];
        if (power > best) {
            best = power;
            res.mppIndex = static_cast<int>(i);
        }
        if (e.nearestZero < 0 || std::fabs(e.amps[i]) < std::fabs(e.amps[static_cast<std::size_t>(e.nearestZero)]))
            e.nearestZero = static_cast<int>(i);
    }
    res.PmaxMeasured = Figure::Of(best);
    return e;
}

// Returns the standard error of the mean dT (K) that the scatter of the points about their trend
// leaves (0 when it cannot be told): S divides by that mean.
double TemperatureStep(const SweepRun& run, RunResults& res) {
    bool finite = true;
    double sumHot = 0, sumCold = 0, minDT = INFINITY, maxDT = -INFINITY;
    for (const auto& p : run.points) {
        const double hot = p.values.THot, cold = p.values.TCold;
        if (!std::isfinite(hot) || !std::isfinite(cold)) {
            finite = false;
            break;
        }
        sumHot += hot;
        sumCold += cold;
        minDT = std::min(minDT, hot - cold);
        maxDT = std::max(maxDT, hot - cold);
    }
    if (!finite) {
        SetAll({&res.dT, &res.dTDrift, &res.THot, &res.TCold, &res.Tm, &res.dTRate}, kNonFinite);
        return 0;
    }
    const double n = static_cast<double>(run.points.size());
    res.THot = Figure::Of(sumHot / n);
    res.TCold = Figure::Of(sumCold / n);
    res.dT = Figure::Of(Val(res.THot) - Val(res.TCold));
    res.Tm = Figure::Of((Val(res.THot) + Val(res.TCold)) / 2);
    res.dTDrift = Figure::Of(maxDT - minDT);

    // The rate is a slope against time, so a single jump and a steady creep read differently.
    std::vector<double> deltaT;
    for (const auto& p : run.points) deltaT.push_back(static_cast<double>(p.values.THot) - p.values.TCold);
    const std::vector<double> minutes = [&] {
        std::vector<double> m = PointSeconds(run);
        for (double& t : m) t /= 60;
        return m;
    }();
    // Weighted alike, from the points alone: the dT lines' SD is not in points.csv, and a run read
    // back from its folder must give the same figures.
    const auto fit = FitWeighted({minutes}, deltaT, std::vector<double>(deltaT.size(), 1.0));
    res.dTRate = fit ? Figure::Of(fit->slopes[0]) : Figure::Absent(kNoTimes);
    if (!fit) return 0;
    res.dTRateSe = std::sqrt(fit->covariance[1][1]);
    // About the trend, so that a drift is not counted as the sensors' noise.
    return std::sqrt(fit->covariance[0][0]);
}

// The module voltage's scatter at each point over its lines, about the line U = Uoc - R*I: the
// voltage's own and the current's through R (their covariance left out, which can only
// overstate it: a wandering load moves U and I along the line, where they cancel).
PointWeighting VoltageWeights(const SweepRun& run, const IvLine& unweighted, bool loadCorrected) {
    const double slope = unweighted.r + (loadCorrected ? static_cast<double>(run.points.front().values.RGen) : 0.0);
    std::vector<int> counts;
    std::vector<double> sds;
    for (const auto& p : run.points) {
        counts.push_back(p.samples);
        sds.push_back(std::hypot(PointVoltsSpread(p, run.source), slope * PointAmpsSpread(p, run.source)));
    }
    return LineWeights(counts, sds);
}

std::optional<IvLine> LineStep(const SweepRun& run, const Electrical& e, RunResults& res) {
    if (!e.finite) {
        SetAll({&res.Uoc, &res.R, &res.Isc, &res.R2, &res.residualSd, &res.Pmax, &res.IAtPmax, &res.SFit}, kNonFinite);
        return std::nullopt;
    }
    std::optional<IvLine> line;
    if (HasThreeDistinct(e.amps)) {
        // A non-finite temperature leaves the drift term out; the line itself still stands.
        const bool thermalFinite = std::all_of(e.deltaT.begin(), e.deltaT.end(), [](double d) { return std::isfinite(d); });
        const std::vector<double> deltaT = thermalFinite ? e.deltaT : std::vector<double>{};
        line = FitIvLine(e.amps, e.volts, deltaT, PointWeighting{std::vector<double>(e.amps.size(), 1.0), false});
        // The unweighted line gives R, which carries the current's scatter into the voltage's.
        if (line) {
            const PointWeighting weighting = VoltageWeights(run, *line, res.loadCorrected);
            if (weighting.fromLines) line = FitIvLine(e.amps, e.volts, deltaT, weighting);
        }
    }
    if (!line) {
        SetAll({&res.Uoc, &res.R, &res.R2, &res.residualSd, &res.Isc, &res.Pmax, &res.IAtPmax, &res.SFit}, kFewCurrents);
        return std::nullopt;
    }
    res.Uoc = Figure::Of(line->uoc);
    res.R = line->r > 0 ? Figure::Of(line->r) : Figure::Absent(kRNotPositive);
    res.R2 = std::isfinite(line->r2) ? Figure::Of(line->r2) : Figure::Absent(kNoVariation);
    res.residualSd = Figure::Of(line->residualSd);
    res.SFit = line->sFit ? Figure::Of(*line->sFit) : Figure::Absent(kSteadyDeltaT);
    if (const Figure* missing = FirstAbsent(res.Uoc, res.R)) {
        SetAll({&res.Isc, &res.Pmax, &res.IAtPmax}, missing->reason);
    } else {
        res.Isc = Figure::Of(Val(res.Uoc) / Val(res.R));
        res.Pmax = Figure::Of(Val(res.Uoc) * Val(res.Uoc) / (4 * Val(res.R)));
        res.IAtPmax = res.Isc.has_value() ? Figure::Of(Val(res.Isc) / 2) : res.Isc;
    }
    return line;
}

// The figures per kelvin need a difference well clear of the sensors' offsets.
Figure UsableDeltaT(const RunResults& res) {
    if (res.dT.has_value() && Val(res.dT) < kMinDeltaT) return Figure::Absent(kSmallDeltaT);
    return res.dT;
}

void SeebeckStep(const SweepRun& run, RunResults& res) {
    const Figure usableDT = UsableDeltaT(res);
    if (const Figure* missing = FirstAbsent(res.Uoc, usableDT)) {
        SetAll({&res.S, &res.SCouple}, missing->reason);
        return;
    }
    res.S = Figure::Of(Val(res.Uoc) / Val(usableDT));
    res.SCouple = run.couples > 0 ? Figure::Of(Val(res.S) / run.couples) : Figure::Absent(kNoCouples);
}

// The standard error of a mean of `samples` lines whose sample SD is `sd`; 0 when it is unknown.
double StandardError(double sd, int samples) {
    return std::isfinite(sd) && samples > 1 ? sd / std::sqrt(static_cast<double>(samples)) : 0.0;
}

// Thermal conductance at the point nearest I = 0, where the heat flows are pure conduction. The
// point's own dT is used: that is the difference the heat flowed across at that moment.
void ConductanceStep(const SweepRun& run, const Electrical& e, RunResults& res) {
    const Figure usableDT = UsableDeltaT(res);
    if (e.nearestZero < 0) {
        SetAll({&res.K, &res.KHot}, kNonFinite);
        return;
    }
    const auto& v = run.points[static_cast<std::size_t>(e.nearestZero)].values;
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
void MeritStep(RunResults& res) {
    if (const Figure* missing = FirstAbsent(res.S, res.R, res.K)) {
        res.ZT = Figure::Absent(missing->reason);
    } else {
        const double tm = Val(res.Tm) + kKelvinOffset;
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
}

// The measured efficiency curve, its value at the measured maximum-power point, and whether the
// points bracket the maximum at all: a sweep whose currents stop short of Isc/2 (or start beyond
// it) has its "maximum" at the edge of the curve, not at the module's maximum-power point.
void EfficiencyStep(const SweepRun& run, const Electrical& e, RunResults& res) {
    res.eta.assign(run.points.size(), NAN);
    double best = -INFINITY;
    for (std::size_t i = 0; e.finite && i < run.points.size(); ++i) {
        const double qHot = run.points[i].values.QHot;
        if (!std::isfinite(qHot) || qHot <= 0) continue;
        res.eta[i] = 100 * e.volts[i] * e.amps[i] / qHot;
        if (res.eta[i] > best) best = res.eta[i], res.etaPeakIndex = static_cast<int>(i);
    }
    if (!res.PmaxMeasured.has_value()) {
        res.etaMpp = Figure::Absent(res.PmaxMeasured.reason);
    } else {
        const double qHot = run.points[static_cast<std::size_t>(res.mppIndex)].values.QHot;
        res.etaMpp = !std::isfinite(qHot) ? Figure::Absent(kNonFinite)
                     : qHot <= 0         ? Figure::Absent(kQHotNotPositive)
                                         : Figure::Of(100 * Val(res.PmaxMeasured) / qHot);
    }
    if (const Figure* missing = FirstAbsent(res.Pmax, res.IAtPmax)) {
        res.mppBracketed = Figure::Absent(missing->reason);
        return;
    }
    bool below = false, above = false;
    for (std::size_t i = 0; i < e.amps.size(); ++i) {
        if (e.volts[i] * e.amps[i] < 0.9 * Val(res.Pmax)) continue;
        below = below || e.amps[i] <= Val(res.IAtPmax);
        above = above || e.amps[i] >= Val(res.IAtPmax);
    }
    res.mppBracketed = Figure::Of(below && above ? 1 : 0);
}

void BalanceStep(const SweepRun& run, RunResults& res) {
    double balance = 0, heat = 0;
    bool any = false;
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        const double qHot = run.points[i].values.QHot;
        if (!std::isfinite(res.balance[i]) || !std::isfinite(qHot)) continue;
        balance += res.balance[i];
        heat += qHot;
        any = true;
    }
    res.balanceFrac = !any ? Figure::Absent(kNonFinite) : heat > 0 ? Figure::Of(balance / heat) : Figure::Absent(kQHotNotPositive);
}

void UncertaintyStep(const SweepRun& run, const Electrical& e, const std::optional<IvLine>& line, double meanDeltaTSe,
                     RunResults& res) {
    auto absentAll = [&](const std::string& why) {
        SetAll({&res.uUoc, &res.uR, &res.uIsc, &res.uPmax, &res.uS, &res.uK, &res.uZT, &res.uEtaMpp}, why);
    };
    if (!line) {
        absentAll(res.Uoc.reason);
        return;
    }
    FigureInputs in;
    in.uoc = line->uoc;
    in.r = line->r;
    in.sFit = line->sFit.value_or(0);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) in.fitCov[a][b] = line->cov[a][b];
    in.residualSd = line->residualSd;
    in.hotC = res.THot.value.value_or(NAN);
    in.coldC = res.TCold.value.value_or(NAN);
    if (e.nearestZero >= 0) {
        const SweepPoint& zero = run.points[static_cast<std::size_t>(e.nearestZero)];
        const auto& v = zero.values;
        in.zeroDeltaT = static_cast<double>(v.THot) - v.TCold;
        in.zeroQCold = v.QCold;
        in.zeroQHot = v.QHot;
        in.zeroDeltaTSe = StandardError(zero.spread.dT, zero.samples);
        in.zeroQColdSe = StandardError(zero.spread.QCold, zero.samples);
    }
    in.meanDeltaTSe = meanDeltaTSe;
    if (res.mppIndex >= 0) {
        const auto i = static_cast<std::size_t>(res.mppIndex);
        in.mppVolts = e.volts[i];
        in.mppAmps = e.amps[i];
        in.mppQHot = run.points[i].values.QHot;
    }
    if (res.loadCorrected) in.rGen = run.points.front().values.RGen;
    const FigureValues u = PropagateUncertainty(in, run.uncertainty);
    // An uncertainty stands beside its figure: absent, for the same reason, when the figure is.
    auto set = [](Figure& target, const Figure& figure, double value) {
        target = figure.has_value() ? Figure::Of(value) : Figure::Absent(figure.reason);
    };
    set(res.uUoc, res.Uoc, u.uoc);
    set(res.uR, res.R, u.r);
    set(res.uIsc, res.Isc, u.isc);
    set(res.uPmax, res.Pmax, u.pmax);
    set(res.uS, res.S, u.s);
    set(res.uK, res.K, u.k);
    set(res.uZT, res.ZT, u.zt);
    set(res.uEtaMpp, res.etaMpp, u.etaMpp);
}

void FlagStep(const SweepRun& run, const std::optional<IvLine>& line, RunResults& res) {
    auto& flags = res.flags;
    // Sensor noise alone tilts a fitted rate a little; only a rate beyond both the limit and twice
    // its own standard error is a drift the run has shown.
    if (res.dTRate.has_value() && std::fabs(Val(res.dTRate)) > std::max(run.maxRateKPerMin, 2 * res.dTRateSe))
        flags.emplace_back("drift");
    if (res.unsettledPoints > 0) flags.emplace_back("unsettled");
    if (res.mppBracketed.has_value() && Val(res.mppBracketed) == 0) flags.emplace_back("mpp-not-bracketed");
    if (res.Uoc.has_value() && Val(res.Uoc) < 0) flags.emplace_back("reversed");
    if (res.loadCorrected) flags.emplace_back("load-corrected");
    if (res.balanceFrac.has_value() && std::fabs(Val(res.balanceFrac)) > kBalanceFlagFraction) flags.emplace_back("balance");
    if (!line || line->dof < kFewPointsDof) flags.emplace_back("few-points");
}

}  // namespace

std::string FlagsText(const RunResults& results) {
    std::string text;
    for (const std::string& flag : results.flags) text += (text.empty() ? "" : ";") + flag;
    return text;
}

RunResults AnalyzeRun(const SweepRun& run) {
    RunResults res;
    const auto& pts = run.points;
    res.points = static_cast<int>(pts.size());
    res.couples = run.couples;
    res.balance.reserve(pts.size());
    for (const auto& p : pts) {
        res.balance.push_back(PointBalance(p, run.source).value_or(std::nan("")));
        res.unsettledPoints += p.settled ? 0 : 1;
    }

    if (pts.empty()) {
        SetAll({&res.Uoc, &res.R, &res.Isc, &res.R2, &res.residualSd, &res.Pmax, &res.IAtPmax, &res.PmaxMeasured, &res.Vmp, &res.fillFactor,
                &res.dT, &res.dTDrift, &res.THot, &res.TCold, &res.S, &res.SCouple, &res.K, &res.KHot, &res.ZT,
                &res.etaMpp, &res.etaMax, &res.Tm, &res.SFit, &res.dTRate, &res.balanceFrac, &res.mppBracketed,
                &res.uUoc, &res.uR, &res.uIsc, &res.uPmax, &res.uS, &res.uK, &res.uZT, &res.uEtaMpp},
               kNoPoints);
        return res;
    }

    const Electrical electrical = ElectricalStep(run, res);
    const double meanDeltaTSe = TemperatureStep(run, res);
    const std::optional<IvLine> line = LineStep(run, electrical, res);
    SeebeckStep(run, res);
    ConductanceStep(run, electrical, res);
    MeritStep(res);
    EfficiencyStep(run, electrical, res);
    res.Vmp = VmpOf(res);
    res.fillFactor = FillFactorOf(res);
    BalanceStep(run, res);
    UncertaintyStep(run, electrical, line, meanDeltaTSe, res);
    FlagStep(run, line, res);
    return res;
}

}  // namespace kelvara::measure
