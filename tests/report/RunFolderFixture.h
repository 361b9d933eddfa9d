/*
 * Builds sweep runs of a simulated module whose Seebeck coefficient, temperature-dependent
 * resistance and thermal conductance are fixed, then writes them with the measurement layer's CSV
 * and record writers. ScratchFolderTest gives each test its own temporary directory and removes it
 * in TearDown. FixtureRun turns one FixtureStep into six points. WriteFixtureFolder passes each
 * run through AnalyzeRun and returns those analyses, so a test can compare them with what the
 * report prints from the folder.
 */
#pragma once
// A result folder written by the measurement layer's own writers from points of a module with
// known parameters, so that a test can hold what the report prints against what the files say.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "measure/CsvFiles.h"
#include "measure/ModuleOverTemperature.h"
#include "measure/RunAnalysis.h"
#include "measure/RunRecord.h"

namespace kelvara::test {

// A test with a fresh folder of its own under /tmp, removed at the end.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place with a unique suffix and creates the directory, so
        // the array must be writable and the path is read back from it.
        char pattern[] = "/tmp/kelvara-report-XXXXXX";
        // If the folder cannot be made, the assertion ends SetUp before dir_ is assigned, so dir_
        // stays empty.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps TearDown from throwing when removal fails or dir_ is
        // empty.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

// One temperature step: its hot and cold temperatures, which channel pair carries the electrical
// readings, and whether point 3 is marked unsettled.
struct FixtureStep {
    double hotC, coldC;
    measure::Source source = measure::Source::Gen;
    bool oneUnsettledPoint = false;
};

inline constexpr double kFixtureSeebeck = 0.05;     // V/K
inline constexpr double kFixtureResistance = 1.6;   // ohm at 25 C, 0.4 %/K
inline constexpr double kFixtureConductance = 0.8;  // W/K
inline constexpr double kFixtureRGen = 0.32;        // ohm, the GEN shunt
inline constexpr const char* kFixtureSerial = "SIMTEST42";
inline constexpr const char* kFixtureModule = "TG-REPORT-7";

inline measure::SweepRun FixtureRun(const FixtureStep& step) {
    measure::SweepRun run;
    run.source = step.source;
    run.couples = 127;
    run.hotSetC = step.hotC;
    run.coldSetC = step.coldC;
    // These values match record.uncertainty in WriteFixtureFolder, so the runs and run.json agree.
    run.uncertainty = {0.1, 2, 0.1, 0.2, 0.1};
    const double dT = step.hotC - step.coldC, tm = (step.hotC + step.coldC) / 2;
    // Example: hot 125 and cold 25 give dT 100 and tm 75, so r = 1.6 × (1 + 0.004 × 50) = 1.92
    // ohm, uoc = 0.05 × 100 = 5 V and isc ≈ 2.604 A.
    const double r = kFixtureResistance * (1 + 0.004 * (tm - 25));
    const double uoc = kFixtureSeebeck * dT, isc = uoc / r;
    for (int i = 0; i < 6; ++i) {
        measure::SweepPoint p;
        p.index = i;
        p.loadLevel = static_cast<std::uint8_t>(51 * i);
        // The current runs from 0 (open circuit) to 0.6 isc in steps of 0.12 isc, so the last
        // point lies past the power peak at 0.5 isc.
        const double amps = isc * 0.12 * i;
        // The offset is -2e-4 V on even points and +2e-4 V on odd ones, so the six offsets sum to
        // zero while each point still leaves a residual.
        const double wiggle = (i % 2 ? 1 : -1) * 2e-4;   // a little scatter about the line
        const double volts = uoc - r * amps + wiggle;
        p.values.THot = static_cast<float>(step.hotC);
        p.values.TCold = static_cast<float>(step.coldC);
        // QCold holds only conduction, and QHot adds volts × amps, so QHot − QCold equals the
        // electrical power.
        p.values.QCold = static_cast<float>(kFixtureConductance * dT);
        p.values.QHot = static_cast<float>(kFixtureConductance * dT + volts * amps);
        p.values.RGen = static_cast<float>(kFixtureRGen);
        if (step.source == measure::Source::Load) {
            // Read behind the GEN shunt: the module's voltage less the drop over it.
            p.values.ULoad = static_cast<float>(volts - amps * kFixtureRGen);
            p.values.ILoad = static_cast<float>(amps);
        } else {
            p.values.UGen = static_cast<float>(volts);
            p.values.IGen = static_cast<float>(amps);
        }
        // Device time starts at 1000 and rises by 1000 per point.
        p.values.Time = 1000u * static_cast<unsigned>(i + 1);
        p.samples = 5;
        p.spread.UGen = p.spread.ULoad = 1e-4;
        p.spread.IGen = p.spread.ILoad = 5e-5;
        p.spread.THot = p.spread.TCold = p.spread.dT = 0.01;
        p.dTRatePerMin = 0.01;
        p.waitSeconds = 4.5;
        // Only point 3 is changed: a 60 s wait and a dT rate of 0.9 K/min, well above the 0.1
        // K/min that plan.json allows.
        if (step.oneUnsettledPoint && i == 3) {
            p.settled = false;
            p.waitSeconds = 60;
            p.dTRatePerMin = 0.9;
        }
        run.points.push_back(p);
    }
    return run;
}

// results.csv, points.csv, run.json; with two steps or more also module.csv and plan.json.
inline std::vector<measure::RunResults> WriteFixtureFolder(const std::filesystem::path& dir,
                                                           const std::vector<FixtureStep>& steps) {
    std::filesystem::create_directories(dir);
    std::ofstream results(dir / "results.csv"), points(dir / "points.csv");
    results << measure::ResultsCsvHeader() << "\n";
    points << measure::PointsCsvHeader() << "\n";
    std::vector<measure::RunResults> analysed;
    // Steps are numbered from 1 in both CSVs, and each run is analysed before its results row
    // because that row takes the analysis.
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const measure::SweepRun run = FixtureRun(steps[s]);
        analysed.push_back(measure::AnalyzeRun(run));
        results << measure::ResultsCsvRow(static_cast<int>(s + 1), run, analysed.back()) << "\n";
        for (std::size_t i = 0; i < run.points.size(); ++i)
            points << measure::PointsCsvRow(static_cast<int>(s + 1), run, i) << "\n";
    }
    measure::RunRecord record;
    record.software = "kelvara test";
    record.board = {kFixtureSerial, kFixtureRGen, 0.31, 12.5, 11.8};
    record.module = {kFixtureModule, 127, "as received"};
    record.mounting = {1.0, "graphite foil"};
    record.uncertainty = {0.1, 2, 0.1, 0.2, 0.1};
    record.uncertaintyFrom = "plan";
    record.startUtc = "2026-12-17T10:00:00Z";
    record.endUtc = "2026-12-17T10:20:00Z";
    // This is derived from the analyses of every step, so it must come after the loop.
    record.absent = measure::AbsentColumns(analysed);
    if (steps.size() > 1) {
        // The plan is assembled by hand, and std::to_string prints six decimals, so a hot_C of 125
        // is written as 125.000000.
        std::string plan = R"({"version":1,"points":6,"max_rate_K_per_min":0.1,"steps":[)";
        for (std::size_t s = 0; s < steps.size(); ++s)
            plan += (s ? "," : "") + std::string("{\"hot_C\":") + std::to_string(steps[s].hotC) +
                    ",\"cold_C\":" + std::to_string(steps[s].coldC) + "}";
        plan += "]}";
        record.planJson = plan;
        std::ofstream(dir / "plan.json") << plan;
        // module.csv is derived from all the analyses together, and it is written only when there
        // are at least two steps.
        std::ofstream(dir / "module.csv") << measure::ModuleCsvText(measure::ModuleOverTemperature(analysed));
    }
    // run.json is written last, so it includes planJson whenever a plan was built.
    std::ofstream(dir / "run.json") << measure::RunRecordJson(record);
    return analysed;
}

}  // namespace kelvara::test
