#include "measure/ContinuousRecorder.h"

#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "files/AtomicFile.h"
#include "files/DurableLineFile.h"
#include "measure/SoftwareVersion.h"

namespace kelvara::measure {
namespace {

using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

constexpr auto kStopWait = std::chrono::seconds(5);
constexpr auto kSyncPeriod = std::chrono::seconds(1);
// After writing what had come, the writer lets the next rows gather this long: at a hundred
// lines a second it then wakes twenty times, not a hundred, and a row still reaches the file
// well inside the second that a kill may cost.
constexpr auto kGatherPeriod = std::chrono::milliseconds(50);

struct PendingRow {
    TelemetrySnapshot values;
    SystemClock::time_point arrived;
};

WallClockTime LocalClock(SystemClock::time_point t) {
    const std::time_t seconds = SystemClock::to_time_t(t);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

}  // namespace

// Owned jointly by the recorder and its writer thread, so that a writer left behind after a
// bounded wait still touches only memory that lives.
struct ContinuousRecorder::Shared {
    explicit Shared(const RecordingOptions& o) : options(o), sampler(o.selection) {}

    const RecordingOptions options;
    DurableLineFile file;
    SteadyClock::time_point started = SteadyClock::now();

    // Read thread only.
    RowSampler sampler;

    mutable std::mutex mutex;
    std::condition_variable wake;           // the writer's: rows, stop
    mutable std::condition_variable done;   // the writer finished
    std::deque<PendingRow> queue;           // guarded by mutex
    bool stopRequested = false;             // guarded by mutex
    bool finished = false;                  // guarded by mutex
    bool writerAwaitsRows = false;          // guarded by mutex: a row must wake the writer
    std::string error;                      // guarded by mutex
    SteadyClock::time_point ended{};        // guarded by mutex

    std::atomic<bool> accepting{true};
    std::atomic<std::uint64_t> linesSeen{0};
    std::atomic<std::uint64_t> firstLine{0}, lastLine{0};
    std::atomic<std::uint64_t> rows{0};
    std::atomic<std::uint64_t> bytes{0};

    void Accept(const TelemetrySnapshot& values, std::uint64_t sequence) {
        if (!accepting.load(std::memory_order_relaxed)) return;
        linesSeen.fetch_add(1, std::memory_order_relaxed);
        std::uint64_t none = 0;
        firstLine.compare_exchange_strong(none, sequence, std::memory_order_relaxed);
        lastLine.store(sequence, std::memory_order_relaxed);
        const SystemClock::time_point now = SystemClock::now();
        if (!sampler.Take(SteadyClock::now())) return;
        bool wakeWriter = false;
        {
            std::lock_guard lock(mutex);
            if (queue.size() >= options.maxBacklog) {
                if (error.empty()) error = "the disk does not keep up: too many rows wait to be written";
                accepting = false;
                wakeWriter = true;
            } else {
                queue.push_back({values, now});
                wakeWriter = writerAwaitsRows;
            }
        }
        if (wakeWriter) wake.notify_one();
    }

    void Run() {
        std::vector<PendingRow> batch;
        std::unique_lock lock(mutex);
        for (;;) {
            // Wakes for rows, for the stop, and once a second to save and to see that the file is
            // still where it was.
            writerAwaitsRows = true;
            wake.wait_for(lock, kSyncPeriod, [&] { return stopRequested || !queue.empty() || !error.empty(); });
            writerAwaitsRows = false;
            batch.assign(queue.begin(), queue.end());
            queue.clear();
            const bool stopping = stopRequested || !error.empty();
            lock.unlock();

            bool ok = true;
            for (const PendingRow& row : batch) {
                if (!file.WriteLine(TelemetryLogRow(row.values, LocalClock(row.arrived), options.separators))) {
                    ok = false;
                    break;
                }
                rows.fetch_add(1, std::memory_order_relaxed);
                bytes.store(file.BytesWritten(), std::memory_order_relaxed);
            }
            if (ok) ok = stopping ? file.Sync() : file.SyncIfDue(SteadyClock::now(), kSyncPeriod);

            lock.lock();
            if (!ok && error.empty()) error = file.Error();
            if (!ok) accepting = false;
            if (!ok || (stopping && queue.empty())) break;
            wake.wait_for(lock, kGatherPeriod, [&] { return stopRequested || !error.empty(); });
        }
        ended = SteadyClock::now();
        lock.unlock();
        file.Close();
        lock.lock();
        finished = true;
        lock.unlock();
        done.notify_all();
    }
};

ContinuousRecorder::ContinuousRecorder(TelemetryFeed& feed, std::function<RecordingBench()> bench)
    : feed_(feed), bench_(std::move(bench)) {}

std::string ContinuousRecorder::WriteSidecar(const RecordingOptions& options) const {
    RecordingSidecar sidecar;
    sidecar.file = std::filesystem::path(options.path).filename().string();
    sidecar.start = SystemClock::now();
    sidecar.software = SoftwareText();
    sidecar.moduleId = options.moduleId;
    sidecar.telemetryPeriodMs = options.telemetryPeriodMs;
    sidecar.selection = options.selection;
    sidecar.separators = options.separators;
    if (bench_) sidecar.bench = bench_();
    const AtomicWriteResult written = WriteFileAtomically(SidecarPath(options.path), RecordingSidecarJson(sidecar));
    return written.ok ? std::string() : written.error;
}

ContinuousRecorder::~ContinuousRecorder() { Stop(); }

bool ContinuousRecorder::Start(const RecordingOptions& options, std::string* error) {
    Stop();
    auto shared = std::make_shared<Shared>(options);
    if (!shared->file.Open(options.path) || !shared->file.WriteLine(TelemetryLogHeader())) {
        if (error) *error = "\"" + options.path + "\" " + shared->file.Error();
        return false;
    }
    // Before the first row, so that no recording exists without what it belongs to.
    if (const std::string failure = WriteSidecar(options); !failure.empty()) {
        shared->file.Close();
        if (error) *error = failure;
        return false;
    }
    shared->bytes = shared->file.BytesWritten();
    shared->started = SteadyClock::now();
    shared_ = shared;
    writer_ = std::thread([shared] { shared->Run(); });
    subscription_ = feed_.Subscribe([shared](const TelemetrySnapshot& values, std::uint64_t sequence) { shared->Accept(values, sequence); });
    return true;
}

void ContinuousRecorder::Stop() {
    subscription_.Reset();  // no line arrives after this
    if (!shared_) return;
    std::unique_lock lock(shared_->mutex);
    shared_->stopRequested = true;
    shared_->wake.notify_all();
    const bool finished = shared_->done.wait_for(lock, kStopWait, [&] { return shared_->finished; });
    lock.unlock();
    if (!writer_.joinable()) return;
    // A writer stuck in a write to a dead disk is left to end by itself; it owns what it touches.
    if (finished)
        writer_.join();
    else
        writer_.detach();
}

RecordingStatus ContinuousRecorder::Status() const {
    RecordingStatus s;
    if (!shared_) return s;
    std::lock_guard lock(shared_->mutex);
    s.recording = !shared_->finished && shared_->error.empty() && !shared_->stopRequested;
    s.path = shared_->options.path;
    s.linesSeen = shared_->linesSeen.load();
    s.firstLine = shared_->firstLine.load();
    s.lastLine = shared_->lastLine.load();
    s.rowsWritten = shared_->rows.load();
    s.bytesWritten = shared_->bytes.load();
    const auto end = shared_->finished ? shared_->ended : SteadyClock::now();
    s.duration = std::chrono::duration_cast<std::chrono::milliseconds>(end - shared_->started);
    s.error = shared_->error;
    return s;
}

bool ContinuousRecorder::WaitUntilStopped(std::chrono::milliseconds timeout) const {
    if (!shared_) return true;
    std::unique_lock lock(shared_->mutex);
    return shared_->done.wait_for(lock, timeout, [&] { return shared_->finished; });
}

}  // namespace kelvara::measure
