#pragma once
// run.json beside the CSV files: what a reader needs to trace the figures (the software, the
// board with its shunts and sensor factors, the module and its mounting, the instrument
// uncertainties the figures' u columns include, the UTC start and end, a campaign's plan) and
// why any results.csv column is empty. Pure.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "measure/InstrumentUncertainty.h"
#include "measure/ModuleDescription.h"
#include "measure/RunAnalysis.h"

namespace kelvara::measure {

struct BoardRecord {
    std::string serial;
    double rGenOhm = 0, rLoadOhm = 0;            // the "41" answer
    double hotSensorFactor = 0, coldSensorFactor = 0;
};

struct RunRecord {
    std::string software;                        // "kelvara 0.1.0"
    BoardRecord board;
    ModuleInfo module;
    MountingInfo mounting;
    InstrumentUncertainty uncertainty;
    std::string uncertaintyFrom;                 // where the instrument uncertainties came from
    std::string startUtc, endUtc;                // ISO 8601; end empty while the run goes on
    std::optional<std::string> planJson;         // a campaign's plan, as JSON text
    std::map<std::string, std::string> absent;   // results.csv column -> why it is empty
};

// The columns empty in any of the runs' results rows; with several steps each reason names them.
std::map<std::string, std::string> AbsentColumns(const std::vector<RunResults>& steps);

std::string RunRecordJson(const RunRecord& record);

// "2026-12-17T15:04:05Z"
std::string UtcText(std::chrono::system_clock::time_point when);

}  // namespace kelvara::measure
