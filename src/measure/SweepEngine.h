#pragma once
// The volt-ampere sweep that the window's GO button, kelvara-cli and the campaigns share. It steps
// the load from 0 to full scale (the positions of SweepLoadPosition), waits out the stabilisation
// time after each step (optionally also until the bench is steady), and records each point with a
// whole snapshot of the value table.
//
// RunSweep runs one sweep on the calling thread and returns when it is done or stopped;
// SweepEngine runs it on a thread of its own for the window, which observes it through callbacks
// (called on the engine's thread) and never blocks.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "measure/BenchPort.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

struct SweepOptions {
    int points = 10;                        // >= 2
    int settleSeconds = 2;                  // stabilisation time per point
    bool steady = false;                    // wait for steady state after the stabilisation time
    int maxWaitSeconds = 60;                // the steady-state gate's limit per point
    Source source = Source::Gen;
    int couples = 127;
    std::chrono::milliseconds second{1000}; // length of one "second" (tests shorten it)
};

struct SweepProgress {
    int step = 0;                // 0-based step being waited for
    int points = 0;              // points planned
    long long secondsLeft = 0;   // stabilisation seconds still to go (the countdown)
    bool waitingForSteady = false;
    double dTDrift = 0;          // K, over the gate's window, while waiting for steady state
    double uDriftPct = 0;        // %, likewise
};

struct SweepObserver {
    std::function<void(const SweepProgress&)> progress;  // at least once a "second" while waiting
    std::function<void(const SweepPoint&)> point;        // each point as it is taken
};

enum class SweepEnd { Completed, Stopped, Failed };

struct SweepOutcome {
    SweepEnd end = SweepEnd::Completed;
    std::string failure;   // why, when Failed
    SweepRun run;          // the points taken, also when stopped or failed
};

// Sends "16 0" first and the load back to 0 at the end, whatever ends the run.
SweepOutcome RunSweep(BenchPort& bench, const SweepOptions& options, const std::atomic<bool>& stop,
                      const SweepObserver& observer);

}  // namespace kelvara::measure
