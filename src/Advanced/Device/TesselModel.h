#pragma once
// What the console knows about the KM7240 board, apart from the link: the value table, the limits
// and modes the board reports, the command being sent, the received-line queue and the signals
// through which the window, the Read routine and the Write routine cooperate.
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

#include "Advanced/Device/TelemetryData.h"
#include "Advanced/Device/TelemetryFeed.h"
#include "platform/Signal.h"

namespace kelvara {

class TesselModel {
public:
    // LastCmd holds at most this many characters plus its terminating NUL.
    static constexpr int kLastCmdCapacity = 32;
    static constexpr int kMaxCommandLength = kLastCmdCapacity - 1;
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

    TTelemetryData Values;
    // Every applied telemetry line, for whoever must see each one (engines, recording).
    TelemetryFeed Telemetry;

    // The command being sent (initially sixteen "X"). Written only under the device lock; each
    // character is an atomic, so the routines read it without the lock.
    std::string LastCmd() const;
    char LastCmdChar(int index) const;
    int LastCmdLength() const;
    // Fills LastCmd with NULs and copies text in, under the device lock. Refuses (false, nothing
    // stored) a null text or one longer than kMaxCommandLength.
    bool StoreLastCmd(const char* text);
    // Position in LastCmd of the character whose echo is awaited.
    int EchoIndex() const { return echoIndex_.load(std::memory_order_acquire); }
    void SetEchoIndex(int value) { echoIndex_.store(value, std::memory_order_release); }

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
    // What the window polls (and resets, except ErrorSeen, which nobody resets).
    Signal LineQueued;
    Signal ErrorSeen;
    Signal ValuesUpdated;
    Signal LoadReported;
    Signal PCModeSignal;
    Signal CurrentLevelSignal;

    // Every completed received frame, ";" removed, oldest first. Guarded by DeviceLock() at both
    // ends; the window may drain it itself under the lock or call TakeLines().
    std::deque<std::string> LineQueue;
    static std::mutex& DeviceLock();
    // Appends under the device lock, then raises LineQueued.
    void QueueLine(std::string line);
    // Takes every queued line, oldest first, under the device lock.
    std::vector<std::string> TakeLines();

    // Called on the setting thread after any signal the window polls is set (the handshake
    // signals excepted), so the window can wake on change instead of polling on a timer. Any
    // thread may install or replace it; nullptr removes it. Remove it before its target dies.
    void SetChangeNotifier(std::function<void()> notifier);

protected:
    // Makes a signal wake the change notifier; used for the window-polled signals here and in
    // the device.
    void WatchForChange(Signal& signal);

private:
    void NotifyChange();

    mutable std::mutex textMutex_;
    std::string startLine_;
    std::string endLine_;

    std::array<std::atomic<float>, 2> tMin_{};
    std::array<std::atomic<float>, 2> tMax_{};
    std::array<std::atomic<int>, 2> tTime_{};
    std::atomic<int> pcMode_{0};
    std::atomic<int> currentLevel_{0};
    std::array<std::atomic<char>, kLastCmdCapacity> lastCmd_{};
    std::atomic<int> echoIndex_{0};

    mutable std::mutex doneMutex_;
    std::condition_variable doneCv_;
    std::uint64_t commandsDone_ = 0;

    std::mutex notifierMutex_;
    std::shared_ptr<const std::function<void()>> notifier_;
};

}  // namespace kelvara
