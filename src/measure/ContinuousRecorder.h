#pragma once
// Continuous recording of the telemetry into a *.ztxt file: every applied line (or every N-th, or
// one per interval) becomes a row, fed from the device's telemetry feed so that no line is missed
// however busy the window is. The feed's listener only copies the line into a queue; a thread of
// the recorder's own formats and writes the rows in batches (it lets rows gather for 50 ms after
// each batch) and fsyncs at most once a second, so a killed process loses at most those 50 ms and
// a power cut at most the last second. A write error, a full
// disk or a removed folder stop the recording with a message; the rows written stay readable.
// Each recording starts with `<file>.json` beside it (RecordingSidecar.h): the date, the board,
// the module and the settings the rows' fixed columns do not carry.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Advanced/Device/TelemetryFeed.h"
#include "measure/RecordingSidecar.h"
#include "measure/RowSampler.h"
#include "measure/StartupCommands.h"
#include "measure/TelemetryLogRow.h"

namespace kelvara::measure {

struct RecordingOptions {
    std::string path;
    RowSelection selection;
    LogSeparators separators;
    std::string moduleId;                                    // for the sidecar; empty: not known
    std::optional<int> telemetryPeriodMs = kStartupTelemetryPeriodMs;  // none: not known
    // Rows waiting for the writer beyond which the recording stops rather than grow without end
    // (at 100 lines/s this is many minutes of a stalled disk).
    std::size_t maxBacklog = 200000;
};

struct RecordingStatus {
    bool recording = false;
    std::string path;
    std::uint64_t linesSeen = 0;    // lines the feed delivered while recording
    // The feed's numbers (1 = its first line) of the first and the last line seen, 0 before one:
    // the lines before the recording began are the first one's number less one.
    std::uint64_t firstLine = 0, lastLine = 0;
    std::uint64_t rowsWritten = 0;  // rows in the file, header not counted
    std::uint64_t bytesWritten = 0; // file size, header included
    std::chrono::milliseconds duration{0};
    std::string error;              // why the recording stopped by itself (empty otherwise)
};

class ContinuousRecorder {
public:
    // `bench` tells the board's facts and settings for the sidecar at each start (none: a feed
    // without a board, whose sidecar says nothing of one).
    explicit ContinuousRecorder(TelemetryFeed& feed, std::function<RecordingBench()> bench = {});
    ~ContinuousRecorder();
    ContinuousRecorder(const ContinuousRecorder&) = delete;
    ContinuousRecorder& operator=(const ContinuousRecorder&) = delete;

    // Creates the file, writes the header and the sidecar, and starts taking lines. False with the
    // reason when either file cannot be made (nothing is running then). A running recording is
    // stopped first.
    bool Start(const RecordingOptions& options, std::string* error);

    // Writes the rows still queued, saves the file to the disk and closes it; waits at most a few
    // seconds for the writer (a writer stuck on a dead disk is left to finish on its own).
    void Stop();

    RecordingStatus Status() const;

    // True once the recording is not running (stopped, or failed) within `timeout`.
    bool WaitUntilStopped(std::chrono::milliseconds timeout) const;

private:
    struct Shared;
    std::string WriteSidecar(const RecordingOptions& options) const;  // empty, or why not

    TelemetryFeed& feed_;
    std::function<RecordingBench()> bench_;
    std::shared_ptr<Shared> shared_;
    std::thread writer_;
    TelemetryFeed::Subscription subscription_;
};

}  // namespace kelvara::measure
