#pragma once
// The one bench: everything a front (the window, kelvara-cli, the remote fronts) needs to drive
// the board, put together once and taken apart in one declared order. A front holds one
// BenchSession and reaches the board only through it: the current reading, who the board is, its
// commands, each telemetry line as it comes, the sweep and campaign engines and the recorder.
//
// Threads: the device's own (link monitor, Read, Write), the command queue's, and an engine's
// while a sweep or campaign runs. Line observers run on the Read thread, command completions on
// the command queue's thread, engine observers on the engine's thread; the session never calls a
// front on the front's own thread, so a front hands what it hears on to its thread itself.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "measure/BenchMarker.h"
#include "measure/BenchSnapshot.h"
#include "measure/BoardFacts.h"
#include "measure/CampaignEngine.h"
#include "measure/CommandQueue.h"
#include "measure/SweepEngine.h"

class TTesselDevice;

namespace kelvara::measure {

class BenchPort;
class ContinuousRecorder;
struct RecordingBench;
class TrendCollector;

// What changed about the board since a front last looked: raised by the device's threads, taken
// (looked at and cleared) by a front that turns them into screen changes, one at a time in its
// own order. Only one front may take them: the window.
enum class BoardSignal {
    LinesQueued,          // received lines wait for TakeLines
    LoadReported,         // the board answered a load command with its position
    ValuesUpdated,        // a telemetry line was applied
    BeforeConnect,
    AfterConnect,
    BeforeDisconnect,
    AfterDisconnect,
    ModeReported,         // the board said its control mode
    CurrentRangeReported, // the board said its current range
    LinkAlive,
    LinkLost,             // the link monitor found the board silent
    PermissionHints,      // why a board cannot be opened: TakePermissionHints
};

// The setpoint limits exactly as the board's answers left them (zero before it answered).
struct RawSetpointLimits {
    float hotMin = 0, hotMax = 0, coldMin = 0, coldMax = 0;
};

// Which board the session takes: the first of serial number, location, description given. An
// empty description keeps the one the device was made with (the board's own, or a test's).
struct BoardChoice {
    std::string description = "KM7240 A";
    std::optional<std::string> serial;
    std::optional<std::uint32_t> location;
};

// The board as it has reported itself since it connected.
struct BoardIdentity {
    bool connected = false;
    std::string serial;                   // of the board's USB-serial chip; empty before a link
    std::optional<SetpointLimits> limits; // none until the board answered "08 0" and "08 1"
    int hotLimitTime = 0, coldLimitTime = 0;   // the third figure of those answers
    float rGenOhm = 0, rLoadOhm = 0;      // the shunts ("41")
    float hotSensorFactor = 0, coldSensorFactor = 0;   // "40"
    bool pcMode = false;                  // under PC control (else local)
    bool lowCurrentRange = false;
    // Whether the board has said these at all: until it has, pcMode, lowCurrentRange and the load
    // position are the model's starting values, not the board's. The session notes each the moment
    // it is raised, so a front that takes the signals (the window) does not hide it.
    bool modeReported = false;            // answered "16"
    bool currentRangeReported = false;    // answered "19"
    bool loadReported = false;            // answered a load command with its position
    int couples = kDefaultCouples;        // N as the board holds it
};

class BenchSession {
public:
    using DeviceFactory = std::function<std::unique_ptr<TTesselDevice>()>;
    // Runs on the Read thread for each telemetry line: copy what it needs and return. A throw is
    // caught and logged (a front's fault must not stop the board's reading) and the observer is
    // not called again.
    using LineObserver = std::function<void(const BenchSnapshot& line)>;

    // Stops observing when destroyed; once that returns the observer is not running and never
    // runs again.
    class LineObservation {
    public:
        LineObservation();
        LineObservation(LineObservation&&) noexcept;
        LineObservation& operator=(LineObservation&&) noexcept;
        ~LineObservation();
        void Reset();

    private:
        friend class BenchSession;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // makeDevice: tests hand the device a fake driver; none takes the system's driver. The link
    // monitor starts looking for the board at once.
    explicit BenchSession(const BoardChoice& choice = {}, DeviceFactory makeDevice = {});
    // Stops the engines (each puts the bench back as it promises), the recorder, the command
    // queue, then the device, in that order, each with its bounded wait.
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // --- the board -------------------------------------------------------------------------------
    bool Connected() const;
    BoardIdentity Identity() const;
    // Why the board's port cannot be opened when another program holds it ("in use by ..."),
    // since the last connection; empty when nothing held it. Waiting does not free such a port.
    std::string PortBusyReport() const;
    // Telemetry lines the board sent that could not be read, since the session began.
    std::uint64_t MalformedLines() const;
    // The last telemetry line taken (line 0, all zero, before the first).
    BenchSnapshot Current() const;
    // True once a line newer than `line` arrived within `timeout`.
    bool WaitForLineAfter(std::uint64_t line, std::chrono::milliseconds timeout) const;

    // Waits until `done` holds (looked at on every change the board reports and every 100 ms),
    // `timeout` passes or `stop` is set; true when it holds.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   const std::atomic<bool>& stop) const;

    // Waits for the board to connect. False with the reason: none within the time, stopped, or
    // its port held by another program (said at once: waiting would not free it).
    bool WaitForBoard(std::chrono::milliseconds timeout, const std::atomic<bool>& stop, std::string* error);
    // The board as the choice names it in messages ("with serial number '...'", "'KM7240 A'").
    const std::string& BoardText() const { return boardText_; }
    // Waits for the board (as WaitForBoard), brings it into the console's state (the start-up commands, one after
    // another) and waits for its first telemetry line. False with the reason (no board within the
    // time, stopped, a command not taken, no telemetry). `stop` is looked at every 100 ms.
    bool Prepare(std::chrono::milliseconds timeout, const std::atomic<bool>& stop, std::string* error);
    // Posts the start-up commands to the command queue (the window, after each connection).
    void SubmitStartupCommands(CommandDone done = {});

    // One command through the queue, after those posted before it; returns at once. `done` hears
    // whether the board confirmed it, on the queue's thread.
    void Submit(std::string text, CommandOrigin origin, CommandDone done = {});
    // One command, on the caller's thread, to its end (at most ~2 s): true when confirmed.
    bool SendNow(const std::string& text);
    // Commands posted and not yet finished.
    std::size_t CommandsPending() const;

    // Commands from the queue go to `sender` instead of the board from now on; nullptr: the board
    // again. For front tests that record what is sent.
    void DivertCommands(CommandQueue::Sender sender);

    // --- what a window shows -------------------------------------------------------------------
    // The value table as it stands now (not only the last line: the board's answers as well).
    BoardValues Values() const;
    RawSetpointLimits Limits() const;
    // The module's thermocouple count as the console holds it; the operator may set it.
    void SetCouples(int couples);
    bool TakeSignal(BoardSignal signal);
    // Raises it again, for a front that treats one event as another (a silent link as a lost one).
    void RaiseSignal(BoardSignal signal);
    // Received lines are kept for TakeLines, at most `max` (the oldest go); 0 keeps none.
    void KeepLines(std::size_t max);
    std::vector<std::string> TakeLines();
    // True once the board has answered anything with an error, since the session began.
    bool ErrorSeen() const;
    // The command last handed to the board.
    std::string LastCommand() const;
    std::vector<std::string> TakePermissionHints();

    [[nodiscard]] LineObservation ObserveLines(LineObserver observer);
    // Called on whatever thread changed anything about the board (link, mode, values, a line):
    // a front wakes on it instead of polling. nullptr removes it.
    void SetChangeListener(std::function<void()> listener);

    // --- the before-state marker ------------------------------------------------------------------
    // The board's name for its marker: its serial number once connected, else its description.
    std::string BoardKey() const;
    // While a run changes the bench, a marker of the bench as it is now (the value table, the
    // control mode when the board has said it) is kept in the state folder, with the commands that
    // put it back. False with the reason when it cannot be written: the run goes on unmarked.
    bool MarkRun(bool setpointsMoved, std::string* error);
    // The run ended: its marker goes when the bench was put back and stays to warn otherwise.
    void EndRun(bool benchPutBack);
    // The marker an earlier run on this board left when it ended uncontrolled; none while this
    // session's own run keeps one.
    std::optional<BenchMarker> LeftoverMarker() const;
    // Removes that marker once the bench was put back.
    void ClearLeftoverMarker();

    // --- what runs on the board ------------------------------------------------------------------
    // The engines' view of the bench (for RunSweep / RunCampaign on the caller's thread).
    BenchPort& Bench();
    bool StartSweep(SweepOptions options, SweepObserver observer, SweepEngine::Finished finished);
    bool StartCampaign(CampaignOptions options, CampaignObserver observer, ResultFiles* files = nullptr);
    // Asks a running sweep and campaign to end; returns at once. Each ends by putting the bench
    // back (load off, and for a campaign the setpoints and regulators); EnginesIdle tells when.
    void StopEngines();
    void StopSweep();
    bool EnginesIdle() const;
    bool SweepRunning() const;
    bool CampaignRunning() const;
    // The last campaign's outcome, once it has ended.
    std::optional<CampaignOutcome> CampaignResult() const;

    ContinuousRecorder& Recorder();
    // The trend history starts with the first call (some 16 MB of rings, allocated at once): the
    // window asks at once, a front that shows no trends never pays for it.
    TrendCollector& Trends();

    // The device itself, for the device layer's own tests and the parts of the fronts not yet
    // moved onto the session; a front needs none of it.
    TTesselDevice& Device();

private:
    // The board's facts and settings a recording's sidecar starts with.
    RecordingBench RecordingBenchNow() const;
    struct Lines;
    void NotifyChange();
    bool SendToBoardOrDiverted(const std::string& text);

    std::string boardText_;   // the choice, as messages name it
    // Latched by the change notifier as the board says them (a front may clear the signals).
    std::atomic<bool> modeSeen_{false}, currentRangeSeen_{false}, loadSeen_{false};
    mutable std::mutex markerMutex_;
    std::string markerPath_;   // this session's run's marker while one is kept

    // Declared in the order they are built; destroyed in reverse. What uses the device comes
    // after it, so it is gone before the device goes.
    std::unique_ptr<TTesselDevice> device_;
    std::unique_ptr<BenchPort> bench_;
    mutable std::mutex divertMutex_;
    std::shared_ptr<const CommandQueue::Sender> diverted_;
    std::unique_ptr<CommandQueue> commands_;
    std::shared_ptr<Lines> lines_;                      // the current line, its observers
    std::mutex trendsMutex_;
    std::unique_ptr<TrendCollector> trends_;
    std::unique_ptr<ContinuousRecorder> recorder_;
    // The before-state marker of a running sweep or campaign belongs here: after the engines
    // (they restore the bench and then clear it), before the recorder.
    std::unique_ptr<SweepEngine> sweep_;
    std::unique_ptr<CampaignEngine> campaign_;
};

}  // namespace kelvara::measure
