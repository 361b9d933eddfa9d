/*
 * Turns sweep results and per-point readings into CSV lines, and splits such lines back into
 * fields. Each line begins with the step number, and every further field is appended after a
 * comma. The results columns come from tables of member pointers into RunResults, so the header,
 * each row and the list of absent columns all walk the same tables in the same order. A value that
 * is not finite, or not present, becomes an empty field. ResultsCsvHeader and ResultsCsvRow must
 * change together: a column added to only one of them shifts every field after it.
 */
#include "measure/CsvFiles.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace kelvara::measure {

namespace {

// The number of significant digits for a derived figure. For example, 1/3 is written as 0.3333333,
// and 12345678.0 switches to exponent form, 1.234568e+07.
constexpr int kFigureDigits = 7;

// Every line starts with its step, so each further field follows a comma.
template <typename T>
void Append(std::string& line, T value) {
    line += ',';
    // T is a std::string or a C string; both are appended as text.
    line += value;
}

void AppendInt(std::string& line, long long value) { Append(line, std::to_string(value)); }

}  // namespace

std::string CsvReading(float value) {
    // NaN or infinity gives an empty field rather than the text "nan" or "inf".
    if (!std::isfinite(value)) return {};
    char buffer[32];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // float, so a reading of 0.1f appears as 0.1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
    return std::string(buffer, result.ptr);
}

std::string CsvFigure(double value) {
    if (!std::isfinite(value)) return {};
    // A figure that rounds to zero from below would otherwise read "-0".
    if (value == 0) value = 0;
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kFigureDigits);
    return std::string(buffer, result.ptr);
}

// An absent figure is written as an empty field. Its reason does not go into the row;
// AbsentResultColumns reports it instead.
std::string CsvFigure(const Figure& figure) { return figure.value ? CsvFigure(*figure.value) : std::string(); }

namespace {

struct FigureColumn {
    const char* name;
    // A pointer to the RunResults member, so that one table serves the header, each row and the
    // absence list.
    Figure RunResults::*figure;
};
using R = RunResults;
// Tables behind functions: other files' static objects (the campaign reader's column lookup)
// may ask for the header before this file's statics would exist.
// results.csv after step and the two setpoints: these figure columns, interrupted by the fields
// that are not figures (points and source after the first group, couples after the second,
// unsettled_points after the third, flags at the end).
const std::vector<FigureColumn>& ConditionColumns() {
    static const std::vector<FigureColumn> columns = {
        {"THot_C", &R::THot}, {"TCold_C", &R::TCold}, {"dT_K", &R::dT}, {"dT_drift_K", &R::dTDrift}};
    return columns;
}
const std::vector<FigureColumn>& FigureColumns() {
    static const std::vector<FigureColumn> columns = {
        {"Uoc_V", &R::Uoc},          {"Isc_A", &R::Isc},          {"Rint_ohm", &R::R},
        {"R2", &R::R2},              {"Pmax_W", &R::Pmax},        {"Pmax_measured_W", &R::PmaxMeasured},
        {"S_V_per_K", &R::S},        {"S_couple_V_per_K", &R::SCouple}, {"K_W_per_K", &R::K},
        {"ZT", &R::ZT},              {"eta_mpp_pct", &R::etaMpp}, {"eta_max_pct", &R::etaMax},
        {"Tm_C", &R::Tm},            {"residual_sd_V", &R::residualSd}, {"S_fit_V_per_K", &R::SFit},
        {"u_Uoc_V", &R::uUoc},       {"u_Rint_ohm", &R::uR},      {"u_Pmax_W", &R::uPmax},
        {"u_S_V_per_K", &R::uS},     {"u_K_W_per_K", &R::uK},     {"u_ZT", &R::uZT},
        {"u_eta_mpp_pct", &R::uEtaMpp}};
    return columns;
}
const std::vector<FigureColumn>& HeatColumns() {
    static const std::vector<FigureColumn> columns = {{"K_hot_W_per_K", &R::KHot}, {"dT_rate_K_per_min", &R::dTRate}};
    return columns;
}
const std::vector<FigureColumn>& CheckColumns() {
    static const std::vector<FigureColumn> columns = {{"mpp_bracketed", &R::mppBracketed}, {"balance_frac", &R::balanceFrac}};
    return columns;
}

void AppendNames(std::string& line, const std::vector<FigureColumn>& columns) {
    for (const FigureColumn& c : columns) Append(line, c.name);
}

void AppendFigures(std::string& line, const RunResults& results, const std::vector<FigureColumn>& columns) {
    for (const FigureColumn& c : columns) Append(line, CsvFigure(results.*c.figure));
}

}  // namespace

std::string ResultsCsvHeader() {
    // These three names match the step and the two setpoints that ResultsCsvRow writes before its
    // first table.
    std::string line = "step,THot_set_C,TCold_set_C";
    AppendNames(line, ConditionColumns());
    line += ",points,source";
    AppendNames(line, FigureColumns());
    line += ",couples";
    AppendNames(line, HeatColumns());
    line += ",unsettled_points";
    AppendNames(line, CheckColumns());
    line += ",flags";
    return line;
}

std::string ResultsCsvRow(int step, const SweepRun& run, const RunResults& results) {
    std::string line = std::to_string(step);
    Append(line, CsvFigure(run.hotSetC));
    Append(line, CsvFigure(run.coldSetC));
    AppendFigures(line, results, ConditionColumns());
    AppendInt(line, results.points);
    Append(line, SourceName(run.source));
    AppendFigures(line, results, FigureColumns());
    // A count of zero or less is written as empty, just as AbsentResultColumns lists it as absent.
    Append(line, results.couples > 0 ? std::to_string(results.couples) : std::string());
    AppendFigures(line, results, HeatColumns());
    AppendInt(line, results.unsettledPoints);
    AppendFigures(line, results, CheckColumns());
    Append(line, FlagsText(results));
    return line;
}

std::vector<std::pair<std::string, std::string>> AbsentResultColumns(const RunResults& results) {
    std::vector<std::pair<std::string, std::string>> absent;
    // Goes through the four tables in header order, so absent columns come out left to right.
    for (const auto* columns : {&ConditionColumns(), &FigureColumns(), &HeatColumns(), &CheckColumns()})
        for (const FigureColumn& c : *columns)
            if (const Figure& f = results.*c.figure; !f.has_value()) absent.emplace_back(c.name, f.reason);
    if (results.couples <= 0) absent.emplace_back("couples", "the number of couples was not given");
    return absent;
}

std::string PointsCsvHeader() {
    return "step,point,load_level,settled,wait_s,board_time,THot_C,TCold_C,QHot_W,QCold_W,U_V,I_A,P_W,balance_W,"
           "samples,U_sd_V,I_sd_A,dT_rate_K_per_min";
}

std::string PointsCsvRow(int step, const SweepRun& run, std::size_t pointIndex) {
    // at() throws std::out_of_range for an index past the last point.
    const SweepPoint& p = run.points.at(pointIndex);
    const float volts = static_cast<float>(PointVolts(p, run.source));  // as read, also for LOAD
    const float amps = static_cast<float>(PointAmps(p, run.source));
    std::string line = std::to_string(step);
    // Points are numbered from 1 in the file, so index 0 is written as point 1.
    AppendInt(line, static_cast<long long>(pointIndex) + 1);
    AppendInt(line, p.loadLevel);
    Append(line, p.settled ? "1" : "0");
    Append(line, CsvFigure(p.waitSeconds));
    AppendInt(line, p.values.Time);
    for (float reading : {p.values.THot, p.values.TCold, p.values.QHot, p.values.QCold, volts, amps})
        Append(line, CsvReading(reading));
    // The power uses the same float volts and amps written in U_V and I_A, widened to double
    // before multiplying, so P_W agrees with its own row: 2.5 V times 0.4 A gives about 1 W.
    Append(line, CsvFigure(static_cast<double>(volts) * amps));
    const std::optional<double> balance = PointBalance(p, run.source);
    // With no balance for this point, the field stays empty.
    Append(line, balance ? CsvFigure(*balance) : std::string());
    AppendInt(line, p.samples);
    Append(line, CsvFigure(PointVoltsSpread(p, run.source)));
    Append(line, CsvFigure(PointAmpsSpread(p, run.source)));
    Append(line, CsvFigure(p.dTRatePerMin));
    return line;
}

std::vector<std::string> CsvFields(const std::string& line) {
    // Starting with one empty field makes an empty line give one field, and "a,,b" give three. Any
    // '\r' is dropped, so a line ending in "\r" splits the same as one without it.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',') fields.emplace_back();
        else if (c != '\r') fields.back() += c;
    }
    return fields;
}

}  // namespace kelvara::measure
