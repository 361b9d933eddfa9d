#include "measure/CsvFiles.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace kelvara::measure {

namespace {

constexpr int kFigureDigits = 7;

// Every line starts with its step, so each further field follows a comma.
template <typename T>
void Append(std::string& line, T value) {
    line += ',';
    line += value;
}

void AppendInt(std::string& line, long long value) { Append(line, std::to_string(value)); }

}  // namespace

std::string CsvReading(float value) {
    if (!std::isfinite(value)) return {};
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
    return std::string(buffer, result.ptr);
}

std::string CsvFigure(double value) {
    if (!std::isfinite(value)) return {};
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kFigureDigits);
    return std::string(buffer, result.ptr);
}

std::string CsvFigure(const Figure& figure) { return figure.value ? CsvFigure(*figure.value) : std::string(); }

std::string ResultsCsvHeader() {
    return "step,THot_set_C,TCold_set_C,THot_C,TCold_C,dT_K,dT_drift_K,points,source,Uoc_V,Isc_A,Rint_ohm,"
           "R2,Pmax_W,Pmax_measured_W,S_V_per_K,S_couple_V_per_K,K_W_per_K,ZT,eta_mpp_pct,eta_max_pct";
}

std::string ResultsCsvRow(int step, const SweepRun& run, const RunResults& results) {
    std::string line = std::to_string(step);
    Append(line, CsvFigure(run.hotSetC));
    Append(line, CsvFigure(run.coldSetC));
    for (const Figure* f : {&results.THot, &results.TCold, &results.dT, &results.dTDrift})
        Append(line, CsvFigure(*f));
    AppendInt(line, results.points);
    Append(line, SourceName(run.source));
    for (const Figure* f : {&results.Uoc, &results.Isc, &results.R, &results.R2, &results.Pmax,
                            &results.PmaxMeasured, &results.S, &results.SCouple, &results.K, &results.ZT,
                            &results.etaMpp, &results.etaMax})
        Append(line, CsvFigure(*f));
    return line;
}

std::string PointsCsvHeader() {
    return "step,point,load_level,settled,wait_s,board_time,THot_C,TCold_C,QHot_W,QCold_W,U_V,I_A,P_W,balance_W,"
           "samples,U_sd_V,I_sd_A,dT_rate_K_per_min";
}

std::string PointsCsvRow(int step, const SweepRun& run, std::size_t pointIndex) {
    const SweepPoint& p = run.points.at(pointIndex);
    const float volts = static_cast<float>(PointVolts(p, run.source));
    const float amps = static_cast<float>(PointAmps(p, run.source));
    std::string line = std::to_string(step);
    AppendInt(line, static_cast<long long>(pointIndex) + 1);
    AppendInt(line, p.loadLevel);
    Append(line, p.settled ? "1" : "0");
    Append(line, CsvFigure(p.waitSeconds));
    AppendInt(line, p.values.Time);
    for (float reading : {p.values.THot, p.values.TCold, p.values.QHot, p.values.QCold, volts, amps})
        Append(line, CsvReading(reading));
    Append(line, CsvFigure(static_cast<double>(volts) * amps));
    const std::optional<double> balance = PointBalance(p, run.source);
    Append(line, balance ? CsvFigure(*balance) : std::string());
    AppendInt(line, p.samples);
    Append(line, CsvFigure(PointVoltsSpread(p, run.source)));
    Append(line, CsvFigure(PointAmpsSpread(p, run.source)));
    Append(line, CsvFigure(p.dTRatePerMin));
    return line;
}

}  // namespace kelvara::measure
