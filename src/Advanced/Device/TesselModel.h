#pragma once
// What the console knows about the KM7240 board, apart from the link: the value table, the limits
// and modes the board reports, the command being sent, the received-line queue and the signals
// through which the window, the Read routine and the Write routine cooperate.
//
// Each device has its own locks: two boards never wait on each other.
//
// It starts no thread and owns no link, so the line handling can be driven on it alone (tests,
// fuzzing). TTesselDevice joins it to the link.
#include <array>
#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Advanced/Device/BoardCommands.h"
#include "Advanced/Device/TelemetryData.h"
#include "Advanced/Device/TelemetryFeed.h"
#include "platform/Signal.h"

namespace kelvara {

class TesselModel {
public:
    // LastCmd holds at most this many characters plus its terminating NUL.
    static constexpr int kLastCmdCapacity = board::kCommandCapacity;
    static constexpr int kMaxCommandLength = board::kMaxCommandLength;
    // Sent alone before and after every command.
    static constexpr char kTerminator = 13;

    TesselModel();
    virtual ~TesselModel();
    TesselModel(const TesselModel&) = delete;
    TesselModel& operator=(const TesselModel&) = delete;

    // Response frame markers: the last character of StartLine opens a response frame, the first
    // character of EndLine closes every frame. The Read routine reads them once when it starts.
    std::string StartLine() const;
    void SetStartLine(const std::string& value);
    std::string EndLine() const;
    void SetEndLine(const std::string& value);

    // Limits per side (0 = HOT, 1 = COLD); the setters store only and raise no signal.
    float GetTMin(int index) const { return tMin_[index].load(std::memory_order_relaxed); }
    void SetTMin(int index, float value) { tMin_[index].store(value, std::memory_order_relaxed); }
    float GetTMax(int index) const { return tMax_[index].load(std::memory_order_relaxed); }
    void SetTMax(int index, float value) { tMax_[index].store(value, std::memory_order_relaxed); }
    int GetTTime(int index) const { return tTime_[index].load(std::memory_order_relaxed); }
    void SetTTime(int index, int value) { tTime_[index].store(value, std::memory_order_relaxed); }
    bool GetRunHOT() const { return (Values.PidStatusHot.load(std::memory_order_relaxed) & 1) != 0; }
    bool GetRunCOLD() const { return (Values.PidStatusCold.load(std::memory_order_relaxed) & 1) != 0; }

    // 1 while the board is under PC control. The setter stores, then raises PCModeSignal.
    int PCMode() const { return pcMode_.load(std::memory_order_relaxed); }
    void SetPCMode(int value);
    // 1 while the board is in its low current range. The setter stores, then raises CurrentLevelSignal.
    int CurrentLevel() const { return currentLevel_.load(std::memory_order_relaxed); }
    void SetCurrentLevel(int value);

    // Telemetry lines the parser refused since the start (they change nothing in Values, but a
    // board or cable that garbles its lines should not go unnoticed).
    std::uint64_t MalformedTelemetryLines() const { return malformedTelemetry_.load(std::memory_order_relaxed); }
    void CountMalformedTelemetryLine() { malformedTelemetry_.fetch_add(1, std::memory_order_relaxed); }

    TTelemetryData Values;
    // Every applied telemetry line, for whoever must see each one (engines, recording).
    TelemetryFeed Telemetry;

    // The command being sent (initially sixteen "X"). Written only under this device's command
    // lock; each character is an atomic, so the routines read it without the lock.
    std::string LastCmd() const;
    char LastCmdChar(int index) const;
    // Fills LastCmd with NULs and copies text in, under the command lock. Refuses (false, nothing
    // stored) a null text or one longer than kMaxCommandLength.
    bool StoreLastCmd(const char* text);
    // Position in LastCmd of the character whose echo is awaited.
    int EchoIndex() const { return echoIndex_.load(std::memory_order_acquire); }
    void SetEchoIndex(int value) { ArmEcho(0, value); }
    // The echo watch names the typing run as well as the position: an echo that arrives for an
    // earlier run (late, or from an entry given up) must not confirm a character of a later one.
    // The Read routine records what it matched; the Write routine accepts only its own.
    std::uint32_t NextEchoRun() { return echoRunCounter_.fetch_add(1, std::memory_order_relaxed) + 1; }
    void ArmEcho(std::uint32_t run, int index);
    void NoteEchoMatched();
    bool EchoMatches(std::uint32_t run, int index) const;

    // How many SendCommand calls are waiting for their command. A command whose caller has given
    // up is never typed afterwards: it would run behind the caller's back.
    void BeginAwaitingCommand() { commandWaiters_.fetch_add(1, std::memory_order_acq_rel); }
    void EndAwaitingCommand() { commandWaiters_.fetch_sub(1, std::memory_order_acq_rel); }
    bool CommandAwaited() const { return commandWaiters_.load(std::memory_order_acquire) > 0; }

    // After a missed echo the Write routine types nothing more into that entry and waits for the
    // board to close it ("<ERROR-02", its entry time-out) at most this long; the board's own
    // time-out is 10 s after the last character. Tests shorten it.
    static constexpr int kEntryCloseWaitMs = 10500;
    int EntryCloseWaitMs() const { return entryCloseWaitMs_.load(std::memory_order_relaxed); }
    void SetEntryCloseWaitMs(int value) { entryCloseWaitMs_.store(value, std::memory_order_relaxed); }

    // Completed commands, counted. SendCommand waits on this count rather than on CommandDone
    // alone: the Write routine resets CommandDone right after its closing CR, and a waiter woken
    // a moment later would find it clear and miss the completion.
    std::uint64_t CommandsDone() const;
    void NoteCommandDone();
    // True when CommandsDone() exceeds `since` within timeoutMs.
    bool WaitForCommandDone(std::uint64_t since, int timeoutMs);

    // Command handshake (SendCommand, Write routine, Read routine).
    Signal CommandRequested;
    Signal PromptAwaited;
    Signal PromptReceived;
    Signal EchoAwaited;
    Signal EchoReceived;
    Signal CommandDone;
    // The board closed an open entry itself ("<ERROR-02"). Reset by the Write routine before each
    // opening CR.
    Signal EntryClosed;
    // What the window polls (and resets, except ErrorSeen, which nobody resets).
    Signal LineQueued;
    Signal ErrorSeen;
    Signal ValuesUpdated;
    Signal LoadReported;
    Signal PCModeSignal;
    Signal CurrentLevelSignal;

    // Appends a completed received frame (";" removed), then raises LineQueued. Lines are kept
    // only for a reader that asked for them (KeepLines): with none, a program that never shows
    // them (kelvara-cli, a remote front) would grow by every line for as long as it runs.
    void QueueLine(std::string line);
    // Takes every queued line, oldest first.
    std::vector<std::string> TakeLines();
    // At most `max` lines wait for TakeLines; beyond that the oldest go. 0 (the start) keeps none.
    void KeepLines(std::size_t max);
    // Lines that went unread: dropped beyond the limit, or received while none were kept.
    std::uint64_t LinesNotKept() const;

    // Called on the setting thread after any signal the window polls is set (the handshake
    // signals excepted), so the window can wake on change instead of polling on a timer. Any
    // thread may install or replace it; nullptr removes it. Remove it before its target dies.
    void SetChangeNotifier(std::function<void()> notifier);

    // While one lives, the change notifier is held back and runs once when the last one ends, if
    // any signal was set meanwhile (on any thread). The Read routine handles each pass's lines
    // inside one: whoever follows the board wakes once per pass instead of once per signal.
    class NotificationBatch {
    public:
        explicit NotificationBatch(TesselModel& model);
        ~NotificationBatch();
        NotificationBatch(const NotificationBatch&) = delete;
        NotificationBatch& operator=(const NotificationBatch&) = delete;

    private:
        TesselModel& model_;
    };

protected:
    // Makes a signal wake the change notifier; used for the window-polled signals here and in
    // the device.
    void WatchForChange(Signal& signal);

private:
    void NotifyChange();
    void CallNotifier();

    mutable std::mutex textMutex_;
    std::string startLine_;
    std::string endLine_;

    std::array<std::atomic<float>, 2> tMin_{};
    std::array<std::atomic<float>, 2> tMax_{};
    std::array<std::atomic<int>, 2> tTime_{};
    std::atomic<int> pcMode_{0};
    std::atomic<std::uint64_t> malformedTelemetry_{0};
    std::atomic<int> currentLevel_{0};
    std::array<std::atomic<char>, kLastCmdCapacity> lastCmd_{};
    std::atomic<int> echoIndex_{0};
    std::atomic<std::uint32_t> echoRun_{0};
    std::atomic<std::uint32_t> echoRunCounter_{0};
    std::atomic<std::uint64_t> echoMatched_{~std::uint64_t{0}};
    std::atomic<int> commandWaiters_{0};
    std::atomic<int> entryCloseWaitMs_{kEntryCloseWaitMs};
    std::mutex commandMutex_;

    mutable std::mutex lineMutex_;
    std::deque<std::string> lineQueue_;
    std::size_t keepLines_ = 0;
    std::uint64_t linesNotKept_ = 0;

    mutable std::mutex doneMutex_;
    std::condition_variable doneCv_;
    std::uint64_t commandsDone_ = 0;

    std::mutex notifierMutex_;
    std::shared_ptr<const std::function<void()>> notifier_;
    std::atomic<int> batches_{0};
    std::atomic<bool> notifyHeld_{false};
};

}  // namespace kelvara
