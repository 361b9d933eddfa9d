#pragma once
// The volt-ampere sweep that the window's GO button, kelvara-cli and the campaigns share. It steps
// the load from 0 to full scale (the positions of SweepLoadPosition), waits out the stabilisation
// time after each step (optionally also until the bench is steady), and records each point with a
// whole snapshot of the value table.
//
// Unattended runs (kelvara-cli, campaigns) take a point only from telemetry lines the board made
// after the step's load command took effect: each line's board time must be newer than the
// newest line seen when the command was confirmed (and so than the previous point's lines). The
// point is the mean of such lines over the averaging time that follows the wait. A board that
// sends no new line for `freshLimitSeconds` fails the run, naming the point, instead of leaving
// the last values it sent to pass for a measurement. The window's GO button keeps its own way:
// one reading of the value table once its countdown has passed 0.
//
// RunSweep runs one sweep on the calling thread and returns when it is done or stopped;
// SweepEngine runs it on a thread of its own for the window, which observes it through callbacks
// (called on the engine's thread) and never blocks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "measure/BenchPort.h"
#include "measure/SteadyRule.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

// What the operator may change while a run goes on (the window's spin boxes stay editable): the
// engine reads these again before every step and every check of a wait. Whoever owns the controls
// stores into them; the engine only loads.
struct LiveSweepValues {
    std::atomic<int> points{10};
    std::atomic<int> settleSeconds{2};
};

struct SweepOptions {
    int points = 10;                        // >= 2; the step size keeps this count for the whole run
    int settleSeconds = 2;                  // stabilisation time per point
    bool steady = false;                    // wait for steady state after the stabilisation time
    int maxWaitSeconds = 60;                // the steady-state gate's limit per point
    SteadyLimits steadyLimits;              // the gate's rate limit and least window
    Source source = Source::Gen;
    int couples = 0;                        // N, 0 when not given
    std::chrono::milliseconds second{1000}; // length of one "second" (tests shorten it)
    // When given, the point count (loop bound) and the stabilisation time are read from here as
    // the run goes; `points` above still sets the step size.
    std::shared_ptr<const LiveSweepValues> live;
    // The window's sweep goes on whatever the board answers; kelvara-cli fails the run when the
    // board does not confirm a command or the link is gone.
    bool failOnUnconfirmedCommand = false;
    // The step to begin with: a campaign step taken up again after a lost link goes on from the
    // first point it had not yet taken instead of measuring the earlier ones again.
    int firstPoint = 0;
    // See above: fresh lines only, exactly `settleSeconds` of waiting, then averaging.
    bool unattended = false;
    double averageSeconds = 1.0;            // unattended: lines averaged over this long (at least one)
    double freshLimitSeconds = 5.0;         // unattended: longest time without a new line once waiting is over
    // The load position of each step when the operator chose other than the even positions
    // (kelvara-cli's --spacing current); empty: SweepLoadPosition.
    std::vector<std::uint8_t> positions;
};

// An unattended sweep with the window's other defaults; kelvara-cli and the campaigns start here.
SweepOptions UnattendedSweepOptions();

struct SweepProgress {
    int step = 0;                // 0-based step being waited for
    int points = 0;              // points planned
    long long secondsLeft = 0;   // stabilisation seconds still to go (the countdown)
    bool waitingForSteady = false;
    double dTRate = 0;           // K/min, over the gate's window, while waiting for steady state
    double uRatePct = 0;         // % of |U| a minute, likewise
    bool averaging = false;      // unattended: the wait is over, the point's lines are being taken
};

struct SweepObserver {
    std::function<void(const SweepProgress&)> progress;  // at least once a "second" while waiting
    std::function<void(const SweepPoint&)> point;        // each point as it is taken
    // Once each load command has gone out: each step (0-based) and the load-off at the end
    // (step -1, position 0).
    std::function<void(int step, std::uint8_t position)> loadMoved;
};

enum class SweepEnd { Completed, Stopped, Failed };

struct SweepOutcome {
    SweepEnd end = SweepEnd::Completed;
    std::string failure;   // why, when Failed
    // Failed because the board sent no new telemetry line (the link may still be up): a campaign
    // waits for the board as for a lost link.
    bool silentBoard = false;
    SweepRun run;          // the points taken, also when stopped or failed
    bool loadOff = false;  // the closing load-off was confirmed by the board
};

// Sends "16 0" first and the load back to 0 at the end, whatever ends the run. A point count
// below 2 fails the run (nothing but the load-off is sent after "16 0").
SweepOutcome RunSweep(BenchPort& bench, const SweepOptions& options, const std::atomic<bool>& stop,
                      const SweepObserver& observer);

// One sweep on a thread of its own. Start returns at once; the observer's callbacks and
// `finished` run on the engine's thread (the window hands them on to its own thread). The bench
// must outlive the run: destroy the engine, or Join it, before the bench.
class SweepEngine {
public:
    using Finished = std::function<void(const SweepOutcome&)>;

    SweepEngine() = default;
    ~SweepEngine();  // stops the run and joins the thread
    SweepEngine(const SweepEngine&) = delete;
    SweepEngine& operator=(const SweepEngine&) = delete;

    // False when a run is still going on (or still ending).
    bool Start(BenchPort& bench, SweepOptions options, SweepObserver observer, Finished finished);
    // Asks the run to end; returns at once. The run takes no further point and ends with the
    // load-off.
    void Stop();
    bool Running() const { return running_.load(); }
    // Waits up to `timeout` for the thread to end; true when it ended (and was joined).
    bool Join(std::chrono::milliseconds timeout);

    // Every wait inside a run is bounded (a command by the board's 2 s, a wait step by a fraction
    // of a second), so a stopped run ends within this.
    static constexpr std::chrono::milliseconds kStopLimit{10000};

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex doneMutex_;
    std::condition_variable done_;
};

}  // namespace kelvara::measure
