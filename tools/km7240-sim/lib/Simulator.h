#pragma once
// A KM7240 board on a pseudo-terminal: it registers itself as a virtual port, answers the
// prompt-and-echo handshake, runs the commands, sends telemetry lines at the period and mask of
// the last "02" command (period unit: 10 ms, so "02 10 87ff" gives ten lines a second) and lets
// itself be unplugged and plugged in again.
//
// One thread plays the board. It blocks in poll() on the pty master and a wake pipe, with a
// timeout no longer than the next telemetry line or a second. Telemetry is held back while a
// command is being typed, and every line is written whole, so it never splits an echo.
// Every public method may be called from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <chrono>
#include <memory>
#include <optional>

#include "BoardCommands.h"
#include "CommandEntry.h"
#include "CommandLog.h"
#include "FaultModes.h"
#include "MeasurementNoise.h"
#include "PseudoTerminal.h"

namespace km7240sim {

struct SimulatorOptions {
    std::string description = "KM7240 A";
    std::string serial = "SIM00001";
    std::uint32_t location = 4113;
    std::string portsDirectory;  // empty: the usual virtual-port directory
    std::string portName;        // entry file name without ".port"; empty: one of our own
    std::uint64_t seed = 1;
    double noise = 1.0;          // 0: exact readings
    bool runRegulators = false;  // both regulators running from power-on
    int entryTimeoutMs = 10000;  // an open command with no byte for this long ends in "<ERROR-02"
    // Time between a command's closing CR and its answer: the board's processing and the USB
    // adapter's latency timer. A console that purges its receive buffer right after a command
    // can lose answers that come back faster than a real board's.
    int answerDelayMs = 10;
    BenchParameters bench;
    BoardSettings settings;
    FaultModes faults;
};

class Simulator {
public:
    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Plugs in (new pty, registration) and starts the board. False with a reason.
    bool Start(std::string* error = nullptr);
    // Unplugs and stops the board's thread. Also done by the destructor.
    void Stop();

    // Removes the registration and closes the pty master: the console sees a hang-up.
    bool Unplug();
    // A new pty and a new registration. The board's settings survive (it has its own supply).
    bool Replug(std::string* error = nullptr);
    bool Plugged() const;
    std::string SlavePath() const;
    std::string PortFile() const;

    void SetFaults(const FaultModes& faults);
    FaultModes Faults() const;

    // Sends these bytes once, between two lines (not inside a command's echo).
    void Inject(std::string bytes);

    // The board freezes for `seconds`: no telemetry, no echo, no answer, the link up. What the
    // console types meanwhile waits in the pty and is handled afterwards.
    void Stall(double seconds);
    bool Stalled() const;

    CommandLog& Commands() { return commands_; }
    const CommandLog& Commands() const { return commands_; }

    // A copy of the board's state, its bench moved on to now.
    BoardState Board();
    // Changes the board's state on the board's thread (tests: put the bench somewhere).
    void ModifyBoard(const std::function<void(BoardState&)>& change);

    std::uint64_t TelemetryLinesSent() const { return telemetryLines_.load(std::memory_order_relaxed); }
    // Called on the board's thread with the time stamp of every telemetry line sent, so that a
    // soak can tell a row lost or doubled from one sent before the recording began. Set before Start.
    void OnTelemetrySent(std::function<void(std::uint32_t time)> hook) { telemetrySent_ = std::move(hook); }

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    void RunPendingTasks();
    bool RunOnBoardThread(const std::function<void()>& task);
    void Wake();

    bool PlugIn(std::string* error);
    void PullOut();

    int PollTimeoutMs(Clock::time_point now) const;
    std::optional<Clock::time_point> StallEnd(Clock::time_point now) const;
    void ReadFromConsole();
    void HandleByte(char byte);
    void HandleEntryTimeout(Clock::time_point now);
    void SendTelemetryWhenDue(Clock::time_point now);
    void SendInjected();
    void Send(const std::string& bytes);
    void Pause(int ms);
    void AdvanceBench(Clock::time_point now);  // with stateMutex_ held
    std::string Disturbance(const FaultModes& faults);

    const SimulatorOptions options_;
    const std::string portName_;
    const Clock::time_point powerOn_;

    // The board: settings and bench, touched by the board's thread and, under the lock, by
    // Board()/ModifyBoard().
    mutable std::mutex stateMutex_;
    BoardState board_;
    Clock::time_point benchTime_;

    // Port: written by the board's thread (or by the caller before the thread runs), read by all.
    mutable std::mutex portMutex_;
    PseudoTerminal pty_;
    std::string slavePath_;
    std::string portFile_;

    mutable std::mutex faultMutex_;
    FaultModes faults_;
    std::string injected_;
    Clock::time_point stallUntil_{};

    // Board's thread only.
    CommandEntry entry_;
    Clock::time_point lastEntryByte_;
    Clock::time_point nextTelemetry_;
    bool slaveClosed_ = false;
    Clock::time_point nextHangupCheck_;
    MeasurementNoise noise_;
    std::mt19937 garbageEngine_;

    CommandLog commands_;
    std::atomic<std::uint64_t> telemetryLines_{0};
    std::function<void(std::uint32_t)> telemetrySent_;

    // Tasks handed to the board's thread.
    std::mutex taskMutex_;
    std::condition_variable taskDone_;
    std::function<void()> task_;
    std::uint64_t tasksPosted_ = 0, tasksDone_ = 0;

    int wakeRead_ = -1, wakeWrite_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    std::atomic<bool> running_{false};
    std::mutex finishedMutex_;
    std::condition_variable finishedCv_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace km7240sim
