#pragma once
// The two files a characterization leaves for other programs: results.csv (one row per run) and
// points.csv (every point). Comma-separated, "." as decimal point, UTF-8, one header line; a figure
// that could not be computed is an empty field.
//
// Numbers never depend on the locale. A reading as the board gave it (a temperature, a heat flow,
// a voltage) is written with the fewest digits that give back the same single-precision value;
// a computed figure with seven significant digits (what single-precision readings can carry).
// Both in the manner of printf's %g: plain notation unless the exponent is below -4 or beyond the
// digits. Steps and points are counted from 1. The
// functions return one line without its line end.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

// step,THot_set_C,TCold_set_C,THot_C,TCold_C,dT_K,dT_drift_K,points,source,Uoc_V,Isc_A,Rint_ohm,
// R2,Pmax_W,Pmax_measured_W,S_V_per_K,S_couple_V_per_K,K_W_per_K,ZT,eta_mpp_pct,eta_max_pct,
// Tm_C,residual_sd_V,S_fit_V_per_K,u_Uoc_V,u_Rint_ohm,u_Pmax_W,u_S_V_per_K,u_K_W_per_K,u_ZT,
// u_eta_mpp_pct,couples,K_hot_W_per_K,dT_rate_K_per_min,unsettled_points,mpp_bracketed,
// balance_frac,flags (the u_ columns: standard uncertainties, k = 1; flags joined by ';')
std::string ResultsCsvHeader();
std::string ResultsCsvRow(int step, const SweepRun& run, const RunResults& results);
// The results.csv columns a run leaves empty, each with the reason, in column order.
std::vector<std::pair<std::string, std::string>> AbsentResultColumns(const RunResults& results);

// step,point,load_level,settled,wait_s,board_time,THot_C,TCold_C,QHot_W,QCold_W,U_V,I_A,P_W,balance_W,
// samples,U_sd_V,I_sd_A,dT_rate_K_per_min (the readings are means over the point's lines)
std::string PointsCsvHeader();
std::string PointsCsvRow(int step, const SweepRun& run, std::size_t pointIndex);

// The number formats above, for other writers of these files.
std::string CsvReading(float value);   // "" when not finite
std::string CsvFigure(double value);   // "" when not finite
std::string CsvFigure(const Figure& figure);  // "" when absent

// One line of these files split at its commas (they never quote); a '\r' is dropped.
std::vector<std::string> CsvFields(const std::string& line);

}  // namespace kelvara::measure
