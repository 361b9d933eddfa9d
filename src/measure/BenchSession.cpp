/*
 * Builds the session's parts around one TTesselDevice: a BenchPort over it, a command queue whose
 * sender may be diverted, a telemetry subscription that keeps the latest line and wakes waiters,
 * the recorder and the two engines. The device's change notifier calls NotifyChange, which latches
 * what the board has reported, wakes WaitUntil and calls the front's listener. Waits poll their
 * stop flag at most every 100 ms. The run marker path is guarded by its own mutex and set only
 * after the marker is written. The destructor takes the parts down engines first and the device
 * last.
 */
#include "measure/BenchSession.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "measure/ContinuousRecorder.h"
#include "measure/DeviceBenchPort.h"
#include "measure/RunFolderFiles.h"
#include "measure/StartupCommands.h"
#include "measure/TrendCollector.h"
#include "platform/DiagLog.h"
#include "platform/LockHolder.h"

namespace kelvara::measure {
namespace {

using Clock = std::chrono::steady_clock;
// The longest stretch between two looks at a stop flag: a signal handler cannot wake a wait.
constexpr std::chrono::milliseconds kStopCheck{100};

// "%g" turns milliseconds into seconds without trailing zeros: 30000 ms gives "30", 1500 ms gives
// "1.5".
std::string Seconds(std::chrono::milliseconds t) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(t.count()) / 1000.0);
    return text;
}

}  // namespace

// The current line and the change listener, shared with the Read thread's feed listener.
struct BenchSession::Lines {
    // Guards current; WaitUntil and NotifyChange also take it so that a notify on changed cannot
    // fall between a waiter's check and its wait.
    mutable std::mutex mutex;
    // Notified after each telemetry line; WaitForLineAfter waits on it.
    mutable std::condition_variable newer;
    BenchSnapshot current;
    mutable std::condition_variable changed;   // anything about the board changed
    // Guards only the listener pointer; NotifyChange copies the shared_ptr out and calls it
    // unlocked, so a listener replaced meanwhile stays alive until its call returns.
    std::mutex listenerMutex;
    std::shared_ptr<const std::function<void()>> listener;
    // The feed holds a raw pointer to this Lines; the destructor resets this subscription before
    // lines_ can go.
    TelemetryFeed::Subscription subscription;
};

// Destroying the Impl destroys its subscription, which is what ends an observation.
struct BenchSession::LineObservation::Impl {
    TelemetryFeed::Subscription subscription;
};

BenchSession::LineObservation::LineObservation() = default;
BenchSession::LineObservation::LineObservation(LineObservation&&) noexcept = default;
BenchSession::LineObservation& BenchSession::LineObservation::operator=(LineObservation&&) noexcept = default;
BenchSession::LineObservation::~LineObservation() = default;
void BenchSession::LineObservation::Reset() { impl_.reset(); }

BenchSession::BenchSession(const BoardChoice& choice, DeviceFactory makeDevice) {
    device_ = makeDevice ? makeDevice() : std::make_unique<TTesselDevice>();
    bench_ = std::make_unique<DeviceBenchPort>(*device_);
    // Every queued command goes through SendToBoardOrDiverted, so DivertCommands takes effect for
    // the next command without rebuilding the queue.
    commands_ = std::make_unique<CommandQueue>([this](const std::string& text) { return SendToBoardOrDiverted(text); },
                                               nullptr);

    lines_ = std::make_shared<Lines>();
    lines_->subscription = device_->Telemetry.Subscribe(
        [lines = lines_.get()](const TelemetrySnapshot& values, std::uint64_t sequence) {
            {
                std::lock_guard lock(lines->mutex);
                // The feed's sequence number becomes the line number; the lock is released before
                // notify_all so woken waiters do not block on it at once.
                lines->current = BenchSnapshot{values, sequence};
            }
            lines->newer.notify_all();
        });
    // Captures this; the destructor clears it before the device is taken down.
    device_->SetChangeNotifier([this] { NotifyChange(); });

    recorder_ = std::make_unique<ContinuousRecorder>(device_->Telemetry, [this] { return RecordingBenchNow(); });
    sweep_ = std::make_unique<SweepEngine>();
    campaign_ = std::make_unique<CampaignEngine>();

    // The link monitor starts looking once a connection kind is set, so the choice goes last.
    if (choice.serial) {
        boardText_ = "with serial number '" + *choice.serial + "'";
        device_->SetFTDI_SerialNumber(*choice.serial);
        device_->SetConnectionType(ctDirectFTDI_BySerialNumber);
    } else if (choice.location) {
        boardText_ = "at location " + std::to_string(*choice.location);
        device_->SetFTDI_LocId(*choice.location);
        device_->SetConnectionType(ctDirectFTDI_ByLocation);
    } else {
        if (!choice.description.empty()) device_->SetFTDI_Descriptor(choice.description);
        // The text is read back from the device, so an empty description names the descriptor the
        // device already had.
        boardText_ = "'" + device_->FTDI_Descriptor() + "'";
        device_->SetConnectionType(ctDirectFTDI_ByDescriptor);
    }
}

BenchSession::~BenchSession() {
    // The engines first, while all they use still works: each ends by putting the bench back.
    StopEngines();
    // The campaign and sweep go before the recorder, trends and queue they may still use while
    // putting the bench back.
    campaign_.reset();
    sweep_.reset();
    recorder_->Stop();
    recorder_.reset();
    trends_.reset();
    // Before the device: the queue's thread may be inside SendCommand.
    commands_.reset();
    device_->SetChangeNotifier(nullptr);
    // Without this the Read thread could still write through the raw pointer captured in the
    // constructor.
    lines_->subscription.Reset();
    bench_.reset();
    device_->Disconnect();
    device_.reset();   // joins the link monitor and the routines
}

// The latches matter because TakeSignal resets the device's signals; Identity ORs the latch with
// the live signal so a front that took a signal does not make it look unreported.
void BenchSession::NotifyChange() {
    if (device_->PCModeSignal.IsSet()) modeSeen_.store(true);
    if (device_->CurrentLevelSignal.IsSet()) currentRangeSeen_.store(true);
    if (device_->LoadReported.IsSet()) loadSeen_.store(true);
    { std::lock_guard lock(lines_->mutex); }
    lines_->changed.notify_all();
    std::shared_ptr<const std::function<void()>> listener;
    {
        std::lock_guard lock(lines_->listenerMutex);
        listener = lines_->listener;
    }
    if (listener) (*listener)();
}

// An empty function is stored as nullptr, so NotifyChange's check skips it.
void BenchSession::SetChangeListener(std::function<void()> listener) {
    std::lock_guard lock(lines_->listenerMutex);
    lines_->listener = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
}

bool BenchSession::Connected() const { return device_->Connected(); }

BoardIdentity BenchSession::Identity() const {
    BoardIdentity id;
    id.connected = device_->Connected();
    if (id.connected) id.serial = device_->FTDI_SerialNumber();
    // Index 0 is the hot side, 1 the cold side, in the same order as RawSetpointLimits.
    id.limits = ReportedLimits(device_->GetTMin(0), device_->GetTMax(0), device_->GetTMin(1), device_->GetTMax(1));
    id.hotLimitTime = device_->GetTTime(0);
    id.coldLimitTime = device_->GetTTime(1);
    const TelemetrySnapshot v = device_->Values.Snapshot();
    id.rGenOhm = v.RGen;
    id.rLoadOhm = v.RLoad;
    id.hotSensorFactor = v.HotSensorFactor;
    id.coldSensorFactor = v.ColdSensorFactor;
    // Both are read as flags from the device's value 1; before the board reports them they hold
    // whatever the device starts with, which modeReported and currentRangeReported tell apart.
    id.pcMode = device_->PCMode() == 1;
    id.lowCurrentRange = device_->CurrentLevel() == 1;
    id.modeReported = modeSeen_.load() || device_->PCModeSignal.IsSet();
    id.currentRangeReported = currentRangeSeen_.load() || device_->CurrentLevelSignal.IsSet();
    id.loadReported = loadSeen_.load() || device_->LoadReported.IsSet();
    id.couples = CouplesOrDefault(v.N);
    return id;
}

RecordingBench BenchSession::RecordingBenchNow() const {
    const BoardIdentity id = Identity();
    const TelemetrySnapshot values = Current().values;
    RecordingBench bench;
    bench.board = BoardRecordOf(id);
    // What the board has not said yet is left unknown rather than shown as the model's default.
    if (id.modeReported) bench.pcMode = id.pcMode;
    if (id.currentRangeReported) bench.lowCurrentRange = id.lowCurrentRange;
    if (id.loadReported) bench.loadLevel = values.LoadLevel;
    // Couples come from the last telemetry line, not from Identity's CouplesOrDefault.
    bench.couples = values.N;
    bench.settings = SettingsOf(values);
    return bench;
}

std::string BenchSession::PortBusyReport() const { return device_->PortBusyReport(); }

std::uint64_t BenchSession::MalformedLines() const { return device_->MalformedTelemetryLines(); }

BenchSnapshot BenchSession::Current() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->current;
}

bool BenchSession::WaitForLineAfter(std::uint64_t line, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(lines_->mutex);
    return lines_->newer.wait_for(lock, timeout, [&] { return lines_->current.line > line; });
}

bool BenchSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& stop) const {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(lines_->mutex);
    for (;;) {
        // done() runs unlocked: a condition that calls Current() takes the same non-recursive
        // mutex and would otherwise deadlock.
        lock.unlock();
        if (done()) return true;
        lock.lock();
        if (stop.load() || Clock::now() >= deadline) return false;
        // Wakes at the earlier of the deadline and 100 ms from now, so a stop flag set by a signal
        // handler is seen within 100 ms.
        lines_->changed.wait_until(lock, std::min(deadline, Clock::now() + kStopCheck));
    }
}

bool BenchSession::WaitForBoard(std::chrono::milliseconds timeout, const std::atomic<bool>& stop, std::string* error) {
    std::string busy;
    // The condition also ends the wait when the port is reported busy, keeping that report in busy
    // for the message.
    const bool seen = WaitUntil([&] { return device_->Connected() || !(busy = device_->PortBusyReport()).empty(); },
                                timeout, stop);
    if (seen && device_->Connected()) return true;
    // Stop wins over a busy port, which wins over the timeout, e.g. "no board 'KM7240 A' appeared
    // within 30 s".
    if (stop.load()) *error = "stopped";
    else if (!busy.empty()) *error = busy;
    else *error = "no board " + boardText_ + " appeared within " + Seconds(timeout) + " s";
    return false;
}

bool BenchSession::Prepare(std::chrono::milliseconds timeout, const std::atomic<bool>& stop, std::string* error) {
    if (!WaitForBoard(timeout, stop, error)) return false;
    // Taken before the start-up commands, so only a line numbered after them satisfies the wait
    // below.
    const std::uint64_t linesBefore = Current().line;
    for (const std::string_view command : kStartupCommands) {
        if (stop.load()) {
            *error = "stopped";
            return false;
        }
        // Sent directly, not through the queue, each blocking until confirmed or failed; stop is
        // checked only between commands.
        if (!SendNow(std::string(command))) {
            *error = "the board did not take the command \"" + std::string(command) + "\"";
            return false;
        }
    }
    // The first line must come after the full mask was asked for: one before it may lack fields.
    const auto lineDeadline = Clock::now() + timeout;
    while (!WaitForLineAfter(linesBefore, kStopCheck)) {
        if (stop.load()) {
            *error = "stopped";
            return false;
        }
        if (Clock::now() >= lineDeadline) {
            *error = "the board sends no telemetry (none within " + Seconds(timeout) + " s)";
            return false;
        }
    }
    return true;
}

void BenchSession::SubmitStartupCommands(CommandDone done) {
    // The same done is posted with each command, so it is called once per start-up command.
    for (const std::string_view command : kStartupCommands)
        commands_->Post(std::string(command), CommandOrigin::Console, done);
}

void BenchSession::Submit(std::string text, CommandOrigin origin, CommandDone done) {
    commands_->Post(std::move(text), origin, std::move(done));
}

// Bypasses both the queue and any diversion.
bool BenchSession::SendNow(const std::string& text) { return device_->SendCommand(text.c_str()); }

std::size_t BenchSession::CommandsPending() const { return commands_->Unfinished(); }

bool BenchSession::SendToBoardOrDiverted(const std::string& text) {
    // Copied out under the lock so DivertCommands may replace the sender while a send through the
    // old one is running.
    std::shared_ptr<const CommandQueue::Sender> diverted;
    {
        std::lock_guard lock(divertMutex_);
        diverted = diverted_;
    }
    return diverted ? (*diverted)(text) : device_->SendCommand(text.c_str());
}

void BenchSession::DivertCommands(CommandQueue::Sender sender) {
    std::lock_guard lock(divertMutex_);
    diverted_ = sender ? std::make_shared<const CommandQueue::Sender>(std::move(sender)) : nullptr;
}

std::string BenchSession::BoardKey() const {
    const std::string serial = device_->Connected() ? device_->FTDI_SerialNumber() : std::string();
    return serial.empty() ? device_->FTDI_Descriptor() : serial;
}

bool BenchSession::MarkRun(bool setpointsMoved, std::string* error) {
    const BoardIdentity id = Identity();
    BenchMarker marker;
    marker.program = ProcessDescription(::getpid());
    marker.started = UtcNowText();
    marker.board = BoardKey();
    marker.before = SettingsOf(Values());
    // "unknown" when the board has not reported its mode, so the restore commands do not rest on
    // the model's default.
    marker.control = !id.modeReported ? "unknown" : id.pcMode ? "PC" : "local";
    marker.restore = FullRestoreCommands(marker.before, setpointsMoved, marker.control);
    const std::string path = BenchMarkerPath(marker.board);
    if (path.empty()) {
        *error = "no state folder";
        return false;
    }
    if (!WriteBenchMarker(path, marker, error)) return false;
    // The path is kept only after the file was written; a failed write leaves the session without
    // a marker of its own.
    std::lock_guard lock(markerMutex_);
    markerPath_ = path;
    return true;
}

void BenchSession::EndRun(bool benchPutBack) {
    std::lock_guard lock(markerMutex_);
    if (benchPutBack && !markerPath_.empty()) RemoveBenchMarker(markerPath_);
    // Cleared even when the file stays, so LeftoverMarker reports that file from now on.
    markerPath_.clear();
}

std::optional<BenchMarker> BenchSession::LeftoverMarker() const {
    {
        std::lock_guard lock(markerMutex_);
        // While this session's run keeps a marker, the file at this board's path is its own, not a
        // leftover.
        if (!markerPath_.empty()) return std::nullopt;
    }
    const std::string path = BenchMarkerPath(BoardKey());
    if (path.empty()) return std::nullopt;
    return ReadBenchMarker(path);
}

void BenchSession::ClearLeftoverMarker() {
    std::lock_guard lock(markerMutex_);
    // Does nothing while this session's own run keeps a marker.
    if (markerPath_.empty()) RemoveBenchMarker(BenchMarkerPath(BoardKey()));
}

BoardValues BenchSession::Values() const { return device_->Values.Snapshot(); }

RawSetpointLimits BenchSession::Limits() const {
    return {device_->GetTMin(0), device_->GetTMax(0), device_->GetTMin(1), device_->GetTMax(1)};
}

// Writes the device's value table directly; the board is not told.
void BenchSession::SetCouples(int couples) { device_->Values.N.store(couples); }

namespace {

// Maps each enumerator to the device signal it stands for; ModeReported and CurrentRangeReported
// use the device's mode and current level signals.
Signal& SignalOf(TTesselDevice& device, BoardSignal signal) {
    switch (signal) {
        case BoardSignal::LinesQueued: return device.LineQueued;
        case BoardSignal::LoadReported: return device.LoadReported;
        case BoardSignal::ValuesUpdated: return device.ValuesUpdated;
        case BoardSignal::BeforeConnect: return device.BeforeConnect;
        case BoardSignal::AfterConnect: return device.AfterConnect;
        case BoardSignal::BeforeDisconnect: return device.BeforeDisconnect;
        case BoardSignal::AfterDisconnect: return device.AfterDisconnect;
        case BoardSignal::ModeReported: return device.PCModeSignal;
        case BoardSignal::CurrentRangeReported: return device.CurrentLevelSignal;
        case BoardSignal::LinkAlive: return device.LinkAlive;
        case BoardSignal::LinkLost: return device.LinkLost;
        case BoardSignal::PermissionHints: return device.PermissionHintReported;
    }
    return device.ValuesUpdated;   // not reached: every enumerator is listed
}

}  // namespace

// Looks and clears: raises between two takes are reported once.
bool BenchSession::TakeSignal(BoardSignal signal) {
    Signal& s = SignalOf(*device_, signal);
    if (!s.IsSet()) return false;
    s.Reset();
    return true;
}

void BenchSession::RaiseSignal(BoardSignal signal) { SignalOf(*device_, signal).Set(); }
void BenchSession::KeepLines(std::size_t max) { device_->KeepLines(max); }
std::vector<std::string> BenchSession::TakeLines() { return device_->TakeLines(); }
bool BenchSession::ErrorSeen() const { return device_->ErrorSeen.IsSet(); }
std::string BenchSession::LastCommand() const { return device_->LastCmd(); }
std::vector<std::string> BenchSession::TakePermissionHints() { return device_->TakePermissionHints(); }

BenchSession::LineObservation BenchSession::ObserveLines(LineObserver observer) {
    LineObservation observation;
    observation.impl_ = std::make_unique<LineObservation::Impl>();
    // Shared with the subscription's lambda; once an observer throws, every later line returns
    // before calling it.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    observation.impl_->subscription = device_->Telemetry.Subscribe(
        [observer = std::move(observer), failed](const TelemetrySnapshot& values, std::uint64_t sequence) {
            // Relaxed order suffices: the flag is read and written on the feed's calling thread
            // and guards no other data.
            if (failed->load(std::memory_order_relaxed)) return;
            try {
                observer(BenchSnapshot{values, sequence});
            } catch (const std::exception& e) {
                failed->store(true, std::memory_order_relaxed);
                DiagLog::Send(std::string("bench session: a line observer failed and is no longer called: ") + e.what());
            } catch (...) {
                failed->store(true, std::memory_order_relaxed);
                DiagLog::Send("bench session: a line observer failed and is no longer called");
            }
        });
    return observation;
}

BenchPort& BenchSession::Bench() { return *bench_; }

bool BenchSession::StartSweep(SweepOptions options, SweepObserver observer, SweepEngine::Finished finished) {
    // The sweep refuses while a campaign runs, and StartCampaign refuses while a sweep runs, so
    // only one engine drives the load.
    if (campaign_->Running()) return false;   // one run drives the load at a time
    return sweep_->Start(*bench_, std::move(options), std::move(observer), std::move(finished));
}

bool BenchSession::StartCampaign(CampaignOptions options, CampaignObserver observer, ResultFiles* files) {
    if (sweep_->Running()) return false;
    return campaign_->Start(*bench_, std::move(options), std::move(observer), files);
}

void BenchSession::StopEngines() {
    if (sweep_) sweep_->Stop();
    if (campaign_) campaign_->Stop();
}

void BenchSession::StopSweep() { sweep_->Stop(); }

bool BenchSession::EnginesIdle() const { return !sweep_->Running() && !campaign_->Running(); }
bool BenchSession::SweepRunning() const { return sweep_->Running(); }
bool BenchSession::CampaignRunning() const { return campaign_->Running(); }
std::optional<CampaignOutcome> BenchSession::CampaignResult() const { return campaign_->Outcome(); }

ContinuousRecorder& BenchSession::Recorder() { return *recorder_; }
// Built on the first call under the mutex, so concurrent first calls still make only one
// collector.
TrendCollector& BenchSession::Trends() {
    std::lock_guard lock(trendsMutex_);
    if (!trends_) trends_ = std::make_unique<TrendCollector>(device_->Telemetry);
    return *trends_;
}
TTesselDevice& BenchSession::Device() { return *device_; }

}  // namespace kelvara::measure
