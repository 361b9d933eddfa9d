// The charts: each step's I-V and P-I curves with the fitted line, and, over a campaign, the
// parameters against dT and against Tm with their k = 2 error bars and module.csv's lines.
#include <algorithm>
#include <cmath>
#include <string>

#include "report/ReportModel.h"
#include "report/ReportNumbers.h"
#include "report/RunJson.h"

namespace kelvara::report {
namespace {

// The P-I fit parabola is drawn through kCurveSamples + 1 points (k runs 0..40 inclusive). The
// straight I-V fit needs only its two ends.
constexpr int kCurveSamples = 40;

// A missing or non-numeric field becomes NaN, so callers filter with std::isfinite.
double Field(const CsvTable& table, std::size_t row, const char* column) {
    return ParseNumber(table.Field(row, column)).value_or(NAN);
}

// Gathers every x, and every y both minus and plus its error bar, counting a non-finite error as
// 0. It pads the spans by 5% and hands them to NiceAxis. With fromZero the origin is included and
// only the top end is padded, for example ys 0..10 add 10.5. Without it, -0.5 is added as well. An
// empty list is skipped and NiceAxis gives 0..1.
void FitAxes(Chart& chart, bool fromZero) {
    std::vector<double> xs, ys;
    if (fromZero) {
        xs.push_back(0);
        ys.push_back(0);
    }
    for (const Series& s : chart.series) {
        xs.insert(xs.end(), s.x.begin(), s.x.end());
        for (std::size_t i = 0; i < s.y.size(); ++i) {
            const double e = i < s.yError.size() && std::isfinite(s.yError[i]) ? s.yError[i] : 0;
            ys.push_back(s.y[i] - e);
            ys.push_back(s.y[i] + e);
        }
    }
    // Room at the ends, so that a marker or an error bar is not drawn on the frame.
    for (auto* values : {&xs, &ys}) {
        const auto [lo, hi] = std::minmax_element(values->begin(), values->end());
        if (lo == values->end()) continue;
        // The extremes are copied into low and high before push_back. Growing the vector may
        // reallocate it and invalidate lo and hi.
        const double pad = 0.05 * (*hi - *lo), low = *lo, high = *hi;
        values->push_back(high + pad);
        if (!fromZero) values->push_back(low - pad);
    }
    chart.x = NiceAxis(xs);
    chart.y = NiceAxis(ys);
}

bool HasFlag(const std::string& flags, const std::string& flag) {
    // Flags are separated by ';'. Wrapping both sides in ';' matches whole entries only, so
    // "load-corrected-x" does not match "load-corrected".
    return (";" + flags + ";").find(";" + flag + ";") != std::string::npos;
}

// One step's I-V and P-I charts. A LOAD run corrected by the analysis is drawn at the module's
// terminals (U + I*RGen), where its fitted line lies.
ChartRow StepCurves(const RunFolderContents& folder, std::size_t resultRow, double rGen) {
    const CsvTable& results = folder.results;
    const CsvTable& points = folder.points;
    const std::string step = results.Field(resultRow, "step");
    // The correction needs both the flag and a finite generator shunt from run.json. A flagged
    // step without the shunt is drawn as read and labelled so (see uncorrectable).
    const bool corrected = HasFlag(results.Field(resultRow, "flags"), "load-corrected") && std::isfinite(rGen);
    Series iv{"measured", {}, {}, {}, false}, pi{"measured", {}, {}, {}, false};
    for (std::size_t r = 0; r < points.rows.size(); ++r) {
        if (points.Field(r, "step") != step) continue;
        const double i = Field(points, r, "I_A");
        double u = Field(points, r, "U_V");
        // The correction is applied before the finiteness check, so a NaN current also makes u NaN
        // and the row is skipped.
        if (corrected) u += i * rGen;
        if (!std::isfinite(i) || !std::isfinite(u)) continue;
        iv.x.push_back(i);
        iv.y.push_back(u);
        pi.x.push_back(i);
        pi.y.push_back(u * i);
    }
    const double uoc = Field(results, resultRow, "Uoc_V"), r = Field(results, resultRow, "Rint_ohm");
    const bool uncorrectable = !corrected && HasFlag(results.Field(resultRow, "flags"), "load-corrected");
    Chart ivChart{"Step " + step + ": I-V", "I (A)",
                  corrected       ? "U module (V, LOAD corrected)"
                  : uncorrectable ? "U LOAD as read (V); fit: module"
                                  : "U (V)",
                  {iv}, {}, {}};
    Chart piChart{"Step " + step + ": P-I", "I (A)", "P (W)", {pi}, {}, {}};
    if (std::isfinite(uoc) && std::isfinite(r)) {
        const auto most = std::max_element(iv.x.begin(), iv.x.end());
        // The fit runs 5% past the largest measured current, with a negative maximum clamped to 0.
        // With no measured points it runs 5% past Uoc/R, for example Uoc 2 V and R 0.5 ohm give
        // 4.2 A.
        const double iEnd = (most == iv.x.end() ? uoc / r : std::max(*most, 0.0)) * 1.05;
        Series ivFit{"fit U = Uoc - R·I", {}, {}, {}, true}, piFit{"fit P = Uoc·I - R·I²", {}, {}, {}, true};
        for (int k = 0; k <= kCurveSamples; ++k) {
            const double i = iEnd * k / kCurveSamples;
            piFit.x.push_back(i);
            piFit.y.push_back(uoc * i - r * i * i);
        }
        ivFit.x = {0, iEnd};
        ivFit.y = {uoc, uoc - r * iEnd};
        ivChart.series.push_back(ivFit);
        piChart.series.push_back(piFit);
    }
    // Both curve charts start at zero so that the origin, Uoc and the short-circuit side are in
    // view.
    FitAxes(ivChart, true);
    FitAxes(piChart, true);
    return ChartRow{{ivChart, piChart}};
}

struct Parameter {
    const char* name;
    const char* column;
    const char* uColumn;
    const char* unit;
    const char* model;   // module.csv's line over Tm: "<model>_25C" and "<model>_tc"; "" none
    bool relative;       // R's coefficient is relative: R_25C*(1 + R_tc*(Tm - 25))
};

// The order of this array is the order of the temperature chart rows. ZT has no unit and no
// module.csv line.
constexpr Parameter kParameters[] = {
    {"Rint", "Rint_ohm", "u_Rint_ohm", "ohm", "R", true},
    {"S", "S_V_per_K", "u_S_V_per_K", "V/K", "S", false},
    {"K", "K_W_per_K", "u_K_W_per_K", "W/K", "K", false},
    {"ZT", "ZT", "u_ZT", "", "", false},
};

// The value of the first module.csv row whose quantity matches. Nothing when there is no
// module.csv, no such row, or a value that is not a number.
std::optional<double> ModuleValue(const RunFolderContents& folder, const std::string& quantity) {
    if (!folder.module) return std::nullopt;
    for (std::size_t r = 0; r < folder.module->rows.size(); ++r)
        if (folder.module->Field(r, "quantity") == quantity) return ParseNumber(folder.module->Field(r, "value"));
    return std::nullopt;
}

// Takes only steps where both x and the parameter parse. The error bar is k times the standard
// uncertainty, or 0 (no bar) when that is missing.
Chart ParameterChart(const RunFolderContents& folder, const Parameter& p, const char* xColumn, const std::string& xLabel) {
    const CsvTable& results = folder.results;
    Series s{"steps (±U, k = 2)", {}, {}, {}, false};
    for (std::size_t r = 0; r < results.rows.size(); ++r) {
        const double x = Field(results, r, xColumn), y = Field(results, r, p.column);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double u = Field(results, r, p.uColumn);
        s.x.push_back(x);
        s.y.push_back(y);
        s.yError.push_back(std::isfinite(u) ? kCoverageFactor * u : 0);
    }
    const std::string yLabel = std::string(p.name) + (*p.unit ? std::string(" (") + p.unit + ")" : "");
    // The title uses the axis label up to its first space: "dT (K)" gives "dT".
    Chart chart{std::string(p.name) + " against " + xLabel.substr(0, xLabel.find(' ')), xLabel, yLabel, {s}, {}, {}};
    const std::string model = p.model;
    const double at25 = model.empty() ? NAN : ModuleValue(folder, model + "_25C").value_or(NAN);
    const double tc = model.empty() ? NAN : ModuleValue(folder, model + "_tc").value_or(NAN);
    // The module.csv line is drawn only on the Tm chart, when both coefficients are known and at
    // least two steps exist. It spans the lowest to the highest Tm. Relative example: R_25C 1.2,
    // R_tc 0.004, Tm 75 gives 1.2*(1+0.2) = 1.44.
    if (std::string(xColumn) == "Tm_C" && std::isfinite(at25) && std::isfinite(tc) && s.x.size() >= 2) {
        const auto [lo, hi] = std::minmax_element(s.x.begin(), s.x.end());
        Series line{"module.csv: " + model + "(Tm)", {*lo, *hi}, {}, {}, true};
        for (double tm : line.x)
            line.y.push_back(p.relative ? at25 * (1 + tc * (tm - 25)) : at25 + tc * (tm - 25));
        chart.series.push_back(line);
    }
    // Parameters need not include zero, so both ends are padded.
    FitAxes(chart, false);
    return chart;
}

}  // namespace

std::vector<Block> CurveBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    // Without result rows there is no heading either.
    if (folder.results.rows.empty()) return blocks;
    blocks.push_back(Heading{"Curves of each step"});
    // A missing shunt value gives NaN, which turns the LOAD correction off in every step.
    const double rGen = ReadRunJson(folder.runJson).Number("board.shunt_GEN_ohm").value_or(NAN);
    for (std::size_t r = 0; r < folder.results.rows.size(); ++r) blocks.push_back(StepCurves(folder, r, rGen));
    return blocks;
}

std::vector<Block> TemperatureBlocks(const RunFolderContents& folder) {
    std::vector<Block> blocks;
    // The charts need at least two steps. Each parameter gets one row, with the dT chart left and
    // the Tm chart right.
    if (folder.results.rows.size() < 2) return blocks;
    blocks.push_back(Heading{"Parameters against dT and against Tm"});
    for (const Parameter& p : kParameters)
        blocks.push_back(ChartRow{{ParameterChart(folder, p, "dT_K", "dT (K)"), ParameterChart(folder, p, "Tm_C", "Tm (°C)")}});
    return blocks;
}

}  // namespace kelvara::report
