// The two CSV files as other programs read them: exact headers, fields under the right column,
// empty fields for what could not be computed, "." as decimal point whatever the locale.
#include "measure/CsvFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "SyntheticRun.h"

namespace kelvara::measure {
namespace {

using synthetic::Currents;
using synthetic::Module;
using synthetic::Steady;
using synthetic::ToRun;

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    // Without this, a row whose last column (flags) is empty would come out one field short and
    // fail the count check in Columns.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// A row as column name -> field, checked to have exactly one field per column.
std::map<std::string, std::string> Columns(const std::string& header, const std::string& row) {
    // A count mismatch is reported but does not stop the test. The map is still filled up to the
    // shorter list, so later checks name the wrong or missing columns.
    const auto names = Split(header), fields = Split(row);
    EXPECT_EQ(names.size(), fields.size()) << row;
    std::map<std::string, std::string> columns;
    // A duplicate column name would keep only its last field.
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) columns[names[i]] = fields[i];
    return columns;
}

// The whole field must parse, so "1,5" fails: stod stops at the comma and leaves used at 1. An
// empty field makes stod throw, which fails the test, so empty fields must be checked with
// EXPECT_EQ(..., "") instead.
double Number(const std::string& field) {
    std::size_t used = 0;
    const double value = std::stod(field, &used);
    EXPECT_EQ(used, field.size()) << field;
    return value;
}

// Exact string comparison. Renaming, reordering or adding a column fails here, since other
// programs read these columns by name and position.
TEST(CsvFiles, HeadersAreTheDocumentedColumns) {
    EXPECT_EQ(ResultsCsvHeader(),
              "step,THot_set_C,TCold_set_C,THot_C,TCold_C,dT_K,dT_drift_K,points,source,Uoc_V,Isc_A,Rint_ohm,R2,"
              "Pmax_W,Pmax_measured_W,S_V_per_K,S_couple_V_per_K,K_W_per_K,ZT,eta_mpp_pct,eta_max_pct,"
              "Tm_C,residual_sd_V,S_fit_V_per_K,u_Uoc_V,u_Rint_ohm,u_Pmax_W,u_S_V_per_K,u_K_W_per_K,u_ZT,"
              "u_eta_mpp_pct,couples,K_hot_W_per_K,dT_rate_K_per_min,unsettled_points,mpp_bracketed,balance_frac,flags");
    EXPECT_EQ(PointsCsvHeader(),
              "step,point,load_level,settled,wait_s,board_time,THot_C,TCold_C,QHot_W,QCold_W,U_V,I_A,P_W,balance_W,"
              "samples,U_sd_V,I_sd_A,dT_rate_K_per_min");
}

TEST(CsvFiles, ResultsRowPutsEachFigureUnderItsColumn) {
    // The run has ten points, as the points column confirms, and is analysed as a Load-sourced
    // sweep, so "source" must read "LOAD".
    SweepRun run = ToRun(Steady(Module{}, Currents(10, 1.8)), Source::Load);
    run.hotSetC = 100.5;
    run.coldSetC = 25;
    const RunResults r = AnalyzeRun(run);
    auto c = Columns(ResultsCsvHeader(), ResultsCsvRow(3, run, r));
    EXPECT_EQ(c["step"], "3");
    EXPECT_EQ(c["THot_set_C"], "100.5");
    EXPECT_EQ(c["TCold_set_C"], "25");
    EXPECT_EQ(c["points"], "10");
    EXPECT_EQ(c["source"], "LOAD");
    // Each pair ties a column name to the RunResults Figure it must print. Checking all of them
    // catches two columns swapped in the row writer.
    const std::vector<std::pair<std::string, const Figure*>> figures = {
        {"THot_C", &r.THot}, {"TCold_C", &r.TCold}, {"dT_K", &r.dT}, {"dT_drift_K", &r.dTDrift},
        {"Uoc_V", &r.Uoc}, {"Isc_A", &r.Isc}, {"Rint_ohm", &r.R}, {"R2", &r.R2}, {"Pmax_W", &r.Pmax},
        {"Pmax_measured_W", &r.PmaxMeasured}, {"S_V_per_K", &r.S}, {"S_couple_V_per_K", &r.SCouple},
        {"K_W_per_K", &r.K}, {"ZT", &r.ZT}, {"eta_mpp_pct", &r.etaMpp}, {"eta_max_pct", &r.etaMax},
        {"Tm_C", &r.Tm}, {"residual_sd_V", &r.residualSd}, {"u_Uoc_V", &r.uUoc}, {"u_Rint_ohm", &r.uR},
        {"u_Pmax_W", &r.uPmax}, {"u_S_V_per_K", &r.uS}, {"u_K_W_per_K", &r.uK}, {"u_ZT", &r.uZT},
        {"u_eta_mpp_pct", &r.uEtaMpp}, {"K_hot_W_per_K", &r.KHot}, {"mpp_bracketed", &r.mppBracketed},
        {"balance_frac", &r.balanceFrac}};
    for (const auto& [name, figure] : figures) {
        SCOPED_TRACE(name);
        // ASSERT inside the loop ends the whole test on the first absent figure, not just this
        // iteration.
        ASSERT_TRUE(figure->has_value());
        // Seven significant digits.
        EXPECT_NEAR(Number(c[name]), *figure->value, 1e-6 * std::fabs(*figure->value) + 1e-12);
    }
    // These pin absolute values as well. A figure computed wrongly but printed faithfully would
    // pass the loop above but fail here.
    EXPECT_NEAR(Number(c["Rint_ohm"]), 2.0, 1e-5);
    EXPECT_NEAR(Number(c["S_V_per_K"]), 0.05, 1e-7);
    EXPECT_EQ(c["couples"], "127");
    EXPECT_EQ(c["unsettled_points"], "0");
    EXPECT_EQ(c["S_fit_V_per_K"], "");  // dT steady: no drift slope
    EXPECT_EQ(c["flags"], "");

    // With couples zeroed, the couples count and the per-couple Seebeck both become empty fields
    // rather than 0 or a division by zero. Two unsettled points give a count of 2 and the flag
    // "unsettled".
    run.couples = 0;
    run.points[3].settled = false;
    run.points[7].settled = false;
    auto unsettled = Columns(ResultsCsvHeader(), ResultsCsvRow(3, run, AnalyzeRun(run)));
    EXPECT_EQ(unsettled["couples"], "");
    EXPECT_EQ(unsettled["S_couple_V_per_K"], "");
    EXPECT_EQ(unsettled["unsettled_points"], "2");
    EXPECT_EQ(unsettled["flags"], "unsettled");
}

TEST(CsvFiles, AbsentFigureIsAnEmptyField) {
    // Zero dT: S, K, ZT, the efficiencies cannot be computed.
    const SweepRun run = ToRun(Steady(Module{}, Currents(10, 1.8), 25, 25));
    const std::string row = ResultsCsvRow(1, run, AnalyzeRun(run));
    // Checked on the raw row, so no column anywhere may print NaN as text.
    EXPECT_EQ(row.find("nan"), std::string::npos) << row;
    auto c = Columns(ResultsCsvHeader(), row);
    for (const char* name : {"S_V_per_K", "S_couple_V_per_K", "K_W_per_K", "ZT", "eta_mpp_pct", "eta_max_pct"})
        EXPECT_EQ(c[name], "") << name;
    EXPECT_NEAR(Number(c["Rint_ohm"]), 2.0, 1e-5);
    // An exact "0", not "0.0" or "-0"; CsvFigure(-0.0) is also expected to give "0".
    EXPECT_EQ(c["dT_K"], "0");

    // A default SweepRun with no points: the count prints as "0" while every derived figure is
    // empty.
    const SweepRun none;
    auto empty = Columns(ResultsCsvHeader(), ResultsCsvRow(1, none, AnalyzeRun(none)));
    EXPECT_EQ(empty["points"], "0");
    EXPECT_EQ(empty["Uoc_V"], "");
    EXPECT_EQ(empty["eta_max_pct"], "");
}

TEST(CsvFiles, PointsRowHoldsTheReadingsAtTheRunsSource) {
    SweepRun run = ToRun(Steady(Module{.heatLeak = 0.25}, Currents(5, 1.0)), Source::Gen);
    auto& p = run.points[2];
    p.settled = false;
    p.waitSeconds = 61.5;
    p.loadLevel = 128;
    p.values.Time = 4000123456u;
    p.values.THot = 100.25f;
    p.values.QCold = -1.5f;
    auto c = Columns(PointsCsvHeader(), PointsCsvRow(2, run, 2));
    EXPECT_EQ(c["step"], "2");
    EXPECT_EQ(c["point"], "3");  // counted from 1
    EXPECT_EQ(c["load_level"], "128");
    EXPECT_EQ(c["settled"], "0");
    EXPECT_EQ(c["wait_s"], "61.5");
    EXPECT_EQ(c["board_time"], "4000123456");
    EXPECT_EQ(c["THot_C"], "100.25");  // as the board gave it, no float noise
    EXPECT_EQ(c["QCold_W"], "-1.5");
    // The model's voltage is a float with an arbitrary value, so the test compares against the
    // same formatter rather than a literal.
    EXPECT_EQ(c["U_V"], CsvReading(p.values.UGen));
    EXPECT_EQ(c["I_A"], "0.5");
    EXPECT_NEAR(Number(c["P_W"]), double(p.values.UGen) * 0.5, 1e-6);
    EXPECT_NEAR(Number(c["balance_W"]), *PointBalance(p, Source::Gen), 1e-6);
    // Point 0 was left untouched, so its settled flag still reads "1".
    EXPECT_EQ(Columns(PointsCsvHeader(), PointsCsvRow(1, run, 0))["settled"], "1");
    // One line: its scatter and rate are unknown, not zero.
    EXPECT_EQ(c["samples"], "1");
    EXPECT_EQ(c["U_sd_V"], "");
    EXPECT_EQ(c["I_sd_A"], "");
    EXPECT_EQ(c["dT_rate_K_per_min"], "");

    // Once the point holds twelve averaged samples, the scatter and rate columns are filled. With
    // Gen as source, only the Gen spreads may appear.
    p.samples = 12;
    p.spread.UGen = 0.00125;
    p.spread.IGen = 0.0002;
    p.spread.ULoad = 0.003;
    p.spread.ILoad = 0.0004;
    p.dTRatePerMin = -0.0375;
    auto averaged = Columns(PointsCsvHeader(), PointsCsvRow(2, run, 2));
    EXPECT_EQ(averaged["samples"], "12");
    EXPECT_EQ(averaged["U_sd_V"], "0.00125");
    EXPECT_EQ(averaged["I_sd_A"], "0.0002");
    EXPECT_EQ(averaged["dT_rate_K_per_min"], "-0.0375");

    // Same point, same readings: only the source changes, so U_V and both SD columns must now come
    // from the Load fields.
    run.source = Source::Load;
    auto load = Columns(PointsCsvHeader(), PointsCsvRow(2, run, 2));
    EXPECT_EQ(load["U_V"], CsvReading(p.values.ULoad));
    EXPECT_EQ(load["U_sd_V"], "0.003");
    EXPECT_EQ(load["I_sd_A"], "0.0004");

    // One non-finite voltage blanks every column derived from it (U, P, balance) but leaves the
    // independent temperature reading in place.
    p.values.ULoad = NAN;
    auto bad = Columns(PointsCsvHeader(), PointsCsvRow(2, run, 2));
    EXPECT_EQ(bad["U_V"], "");
    EXPECT_EQ(bad["P_W"], "");
    EXPECT_EQ(bad["balance_W"], "");
    EXPECT_EQ(bad["THot_C"], "100.25");
}

// CsvReading prints a float in its shortest form. CsvFigure prints seven significant digits in %g
// style: 1234567.8 becomes "1234568" and 2.5e-9 becomes "2.5e-09". Non-finite and Absent values
// give "", and -0.0 loses its sign.
TEST(CsvFiles, NumberFormats) {
    EXPECT_EQ(CsvReading(75.3f), "75.3");
    EXPECT_EQ(CsvReading(-0.0001f), "-0.0001");
    EXPECT_EQ(CsvReading(INFINITY), "");
    EXPECT_EQ(CsvFigure(2.0), "2");
    EXPECT_EQ(CsvFigure(1.0 / 3), "0.3333333");
    // 0.05 / 127 = 0.000393700787…, which rounds to seven significant digits as 0.0003937008.
    EXPECT_EQ(CsvFigure(0.05 / 127), "0.0003937008");
    EXPECT_EQ(CsvFigure(1234567.8), "1234568");
    EXPECT_EQ(CsvFigure(2.5e-9), "2.5e-09");
    EXPECT_EQ(CsvFigure(NAN), "");
    EXPECT_EQ(CsvFigure(-0.0), "0");
    EXPECT_EQ(CsvFigure(Figure::Absent("R <= 0")), "");
}

// A comma decimal locale, for the C library and for C++ streams. Installed locales are tried
// first; otherwise one is compiled once per user into the temporary folder (made aside, then
// renamed into place, so parallel runs never see half of it; glibc reads LOCPATH on each call).
class CommaLocale : public ::testing::Test {
protected:
    // Setting LC_NUMERIC alone changes printf and strtod. UseStreamsToo also changes the global
    // C++ locale, so both formatting paths are tested.
    void SetUp() override {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_NUMERIC, name)) return UseStreamsToo();
        namespace fs = std::filesystem;
        // One cache per user id, so one user's files never block another user's runs.
        const fs::path cache = fs::temp_directory_path() / ("kelvara-locales-" + std::to_string(::getuid()));
        if (!fs::exists(cache / kName / "LC_NUMERIC")) {
            // The scratch folder is named per process id, so two processes compiling at once never
            // write into the same tree.
            const fs::path aside = fs::temp_directory_path() / ("kelvara-locale-" + std::to_string(::getpid()));
            // Clears what an earlier process with the same id may have left behind.
            fs::remove_all(aside);
            fs::create_directories(aside);
            fs::create_directories(cache);
            const std::string command = "localedef -i de_DE -f UTF-8 '" + (aside / kName).string() + "' >/dev/null 2>&1";
            std::system(command.c_str());  // warnings give a non-zero status, so look at the result
            std::error_code ignored;
            if (fs::exists(aside / kName / "LC_NUMERIC")) fs::rename(aside / kName, cache / kName, ignored);
            fs::remove_all(aside, ignored);
        }
        // Without a usable locale the test is skipped, not failed.
        if (!fs::exists(cache / kName / "LC_NUMERIC"))
            GTEST_SKIP() << "no comma-decimal locale installed and localedef could not make one";
        ::setenv("LOCPATH", cache.c_str(), 1);
        // LOCPATH must be set before this call so the C library finds the compiled locale in the
        // cache.
        ASSERT_NE(std::setlocale(LC_NUMERIC, kName), nullptr);
        UseStreamsToo();
    }
    // Restores the C locale and the classic C++ locale. Otherwise later tests in the same process
    // would run with comma decimals.
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        std::locale::global(std::locale::classic());
        ::unsetenv("LOCPATH");
    }
    void UseStreamsToo() {
        // Overrides only the decimal point; every other numeric rule stays classic. The locale
        // takes ownership of the facet allocated with new.
        struct Comma : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    }
    static constexpr const char* kName = "de_DE.UTF-8";
};

// The probe makes the test fail loudly if the locale did not apply, instead of passing trivially.
TEST_F(CommaLocale, DecimalPointStaysAPoint) {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";

    // Hot 100.5 and cold 25.25 give dT = 75.25, which needs a decimal point to print.
    SweepRun run = ToRun(Steady(Module{}, Currents(10, 1.8), 100.5, 25.25));
    run.hotSetC = 100.5;
    run.points[1].waitSeconds = 2.5;
    auto results = Columns(ResultsCsvHeader(), ResultsCsvRow(1, run, AnalyzeRun(run)));
    EXPECT_EQ(results["THot_set_C"], "100.5");
    EXPECT_EQ(results["THot_C"], "100.5");
    EXPECT_EQ(results["dT_K"], "75.25");
    // S has no fixed expected text here, so only the presence of '.' is checked.
    EXPECT_NE(results["S_V_per_K"].find('.'), std::string::npos);
    auto point = Columns(PointsCsvHeader(), PointsCsvRow(1, run, 1));
    EXPECT_EQ(point["wait_s"], "2.5");
    EXPECT_EQ(point["TCold_C"], "25.25");
    EXPECT_EQ(point["I_A"], CsvReading(0.2f));
    EXPECT_EQ(CsvReading(0.2f), "0.2");
}

}  // namespace
}  // namespace kelvara::measure
