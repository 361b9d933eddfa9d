#pragma once
// What a *.ztxt recording does not say about itself, written beside it as `<file>.json` when it
// starts: the date its time-of-day column belongs to, the board and its shunts and sensor factors,
// the module, the software, the telemetry period and the bench's settings. The *.ztxt itself keeps
// its fixed columns and header. Pure.
#include <chrono>
#include <optional>
#include <string>

#include "measure/CampaignBenchState.h"
#include "measure/RowSampler.h"
#include "measure/RunRecord.h"
#include "measure/TelemetryLogRow.h"

namespace kelvara::measure {

// The board as the session knows it when a recording starts.
struct RecordingBench {
    BoardRecord board;
    std::optional<bool> pcMode;            // none until the board said its mode
    std::optional<bool> lowCurrentRange;   // none until the board said its range
    std::optional<int> loadLevel;          // none until the board said its load position
    int couples = 0;
    BenchSettings settings;
};

struct RecordingSidecar {
    std::string file;                      // the recording's own name, without its folder
    std::chrono::system_clock::time_point start;
    std::string software;
    std::string moduleId;                  // empty: not known
    std::optional<int> telemetryPeriodMs;  // none: not known (the board did not confirm it)
    RowSelection selection;
    LogSeparators separators;
    RecordingBench bench;
};

// "run.ztxt" -> "run.ztxt.json"
inline std::string SidecarPath(const std::string& recording) { return recording + ".json"; }

// "2026-12-17T15:04:05.250+01:00": the local time the rows' time column is written in, with its
// date and its offset from UTC.
std::string LocalIsoText(std::chrono::system_clock::time_point when);

std::string RecordingSidecarJson(const RecordingSidecar& sidecar);

}  // namespace kelvara::measure
