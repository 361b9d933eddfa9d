/*
 * Fits R, S and K of a campaign's steps as straight lines against Tm - 25 C and lists the results
 * as module quantities. FitAgainstTm gathers the steps that have the figure and Tm, and
 * LineThrough fits the line and its covariance. The results are then read as an intercept, a
 * slope, their ratio, and the uncertainties of all three. ModuleOverTemperature puts together six
 * line rows and then one ZT row per step. ModuleCsvText turns these rows into the long CSV and
 * writes each absent figure's reason into the model field.
 */
#include "measure/ModuleOverTemperature.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <set>

#include "measure/CsvFiles.h"
#include "measure/WeightedFit.h"

namespace kelvara::measure {

namespace {

// The three figures of a line and their standard uncertainties. Every member is filled, either
// with a value or with an absent reason.
struct LineAt25 {
    Figure intercept, uIntercept, slope, uSlope, relative, uRelative;
};

// One reason is shared by all six members, so a line that cannot be fitted reports the same cause
// in every row.
LineAt25 Absent(const std::string& why) {
    const Figure a = Figure::Absent(why);
    return {a, a, a, a, a, a};
}

// The line's intercept a at 25 C and slope b with their covariance.
struct Line {
    // a is the value at x = 0, which is 25 C because the callers subtract kReferenceC. vaa, vbb
    // and vab are the variances of a and b and their covariance.
    double a, b, vaa, vbb, vab;
    bool withU;  // false: no scatter to judge the line by (two steps without uncertainties)
};

std::optional<Line> LineThrough(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& u) {
    // A single missing or zero uncertainty switches every weight to 1, because mixing 1/u^2
    // weights with unit weights would give values on different scales.
    const bool everyU = std::all_of(u.begin(), u.end(), [](double v) { return v > 0; });
    std::vector<double> w;
    for (double v : u) w.push_back(everyU ? 1 / (v * v) : 1.0);
    // Only two points reach this branch when they sit at distinct x, because FitAgainstTm needs
    // two distinct Tm values, so dx is never zero here.
    if (x.size() == 2) {
        // Exactly two steps: the line through them, uncertain by the steps' own uncertainties.
        const double dx = x[1] - x[0];
        const double v0 = everyU ? u[0] * u[0] : 0, v1 = everyU ? u[1] * u[1] : 0;
        const double b = (y[1] - y[0]) / dx;
        // The covariance propagates the steps' variances through a = (x1*y0 - x0*y1)/dx and b =
        // (y1 - y0)/dx. With no uncertainties, v0 = v1 = 0 and withU is false.
        return Line{y[0] - b * x[0], b, (x[1] * x[1] * v0 + x[0] * x[0] * v1) / (dx * dx), (v0 + v1) / (dx * dx),
                    -(x[1] * v0 + x[0] * v1) / (dx * dx), everyU};
    }
    const std::optional<WeightedFit> fit = FitWeighted({x}, y, w);
    if (!fit) return std::nullopt;
    // Weights 1/u^2 give the covariance directly, widened when the steps scatter more than their
    // uncertainties say; equal weights take it from the scatter alone.
    const double chi2 = fit->residualSd * fit->residualSd;
    // With 1/u^2 weights, the scale never drops below 1, so a line that scatters less than its
    // uncertainties does not get a smaller covariance. With unit weights, the scale is the whole
    // variance.
    const double scale = everyU ? std::max(1.0, chi2) : chi2;
    const auto& c = fit->inverse;
    const double m = fit->means[0];
    const double b = fit->slopes[0];
    // The fit is centred on the mean m, so a = centre - b*m. This gives var(a) = c00 + m^2*c11 and
    // cov(a, b) = -m*c11, all multiplied by the scale.
    return Line{fit->centre - b * m, b, scale * (c[0][0] + m * m * c[1][1]), scale * c[1][1], -scale * m * c[1][1], true};
}

LineAt25 FitAgainstTm(const std::vector<RunResults>& steps, Figure RunResults::*figure, Figure RunResults::*u) {
    std::vector<double> x, y, uy;
    std::set<double> distinct;
    for (const RunResults& r : steps) {
        const Figure& f = r.*figure;
        // Steps without the figure or without Tm are skipped. A step whose uncertainty is missing
        // still counts, with u = 0.
        if (!f.has_value() || !r.Tm.has_value()) continue;
        x.push_back(*r.Tm.value - kReferenceC);
        y.push_back(*f.value);
        uy.push_back((r.*u).value.value_or(0));
        distinct.insert(x.back());
    }
    // distinct counts unique x values, so three steps at only two temperatures still reach the
    // fit, while two steps at the same Tm do not.
    if (distinct.size() < 2) return Absent("fewer than two steps with it at distinct Tm");
    const std::optional<Line> l = LineThrough(x, y, uy);
    if (!l) return Absent("the steps do not define a line");
    LineAt25 line;
    line.intercept = Figure::Of(l->a);
    line.slope = Figure::Of(l->b);
    // For example, R = 1.0 at Tm 30 and R = 1.1 at Tm 50 give x = 5 and 25, b = 0.005, a = 0.975,
    // and relative = 0.005/0.975 ≈ 0.00513 per K.
    line.relative = l->a != 0 ? Figure::Of(l->b / l->a) : Figure::Absent("zero at 25 C");
    if (!l->withU) {
        const Figure none = Figure::Absent("two steps without uncertainties");
        line.uIntercept = line.uSlope = line.uRelative = none;
        return line;
    }
    // The clamps at 0 keep rounding from making sqrt of a tiny negative variance.
    line.uIntercept = Figure::Of(std::sqrt(std::max(l->vaa, 0.0)));
    line.uSlope = Figure::Of(std::sqrt(std::max(l->vbb, 0.0)));
    // u(b/a)^2 = (vbb - 2 (b/a) vab + (b/a)^2 vaa) / a^2
    if (l->a != 0) {
        const double q = l->b / l->a;
        line.uRelative = Figure::Of(std::sqrt(std::max((l->vbb - 2 * q * l->vab + q * q * l->vaa) / (l->a * l->a), 0.0)));
    } else {
        // When a is zero, the uncertainty takes the same absent figure and the same reason as the
        // relative coefficient.
        line.uRelative = line.relative;
    }
    return line;
}

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// Always puts out the six line rows in the same order, absent or not. R is reported as a relative
// coefficient b/a, while S and K are reported as plain slopes.
std::vector<ModuleQuantity> ModuleOverTemperature(const std::vector<RunResults>& steps) {
    std::vector<ModuleQuantity> rows;
    const LineAt25 r = FitAgainstTm(steps, &RunResults::R, &RunResults::uR);
    rows.push_back({"R_25C", r.intercept, r.uIntercept, "ohm", "R(Tm) = R_25C*(1 + R_tc*(Tm - 25 C))"});
    rows.push_back({"R_tc", r.relative, r.uRelative, "1/K", "R(Tm) = R_25C*(1 + R_tc*(Tm - 25 C))"});
    const LineAt25 s = FitAgainstTm(steps, &RunResults::S, &RunResults::uS);
    rows.push_back({"S_25C", s.intercept, s.uIntercept, "V/K", "S(Tm) = S_25C + S_tc*(Tm - 25 C)"});
    rows.push_back({"S_tc", s.slope, s.uSlope, "V/K^2", "S(Tm) = S_25C + S_tc*(Tm - 25 C)"});
    const LineAt25 k = FitAgainstTm(steps, &RunResults::K, &RunResults::uK);
    rows.push_back({"K_25C", k.intercept, k.uIntercept, "W/K", "K(Tm) = K_25C + K_tc*(Tm - 25 C)"});
    rows.push_back({"K_tc", k.slope, k.uSlope, "W/K^2", "K(Tm) = K_25C + K_tc*(Tm - 25 C)"});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const RunResults& step = steps[i];
        if (!step.ZT.has_value() || !step.Tm.has_value()) continue;
        // The step number is its 1-based place among all the steps, including skipped ones, so the
        // numbers match the campaign's step order.
        rows.push_back({"ZT", step.ZT, step.uZT, "1",
                        "S^2*Tm/(R*K) of step " + std::to_string(i + 1) + " at Tm = " + Fixed(*step.Tm.value, 2) + " C"});
    }
    return rows;
}

std::string ModuleCsvHeader() { return "quantity,value,u,unit,model"; }

std::string ModuleCsvText(const std::vector<ModuleQuantity>& rows) {
    std::string text = ModuleCsvHeader() + "\n";
    for (const ModuleQuantity& q : rows) {
        std::string model = q.model;
        // The reason is added before the comma replacement below, so any comma in it is replaced
        // too.
        if (!q.value.has_value()) model += " (absent: " + q.value.reason + ")";
        // The model text is free prose: a comma in it would start a new field.
        for (char& c : model)
            if (c == ',') c = ';';
        text += q.quantity + "," + CsvFigure(q.value) + "," + CsvFigure(q.u) + "," + q.unit + "," + model + "\n";
    }
    return text;
}

}  // namespace kelvara::measure
