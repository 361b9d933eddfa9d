#pragma once
// A campaign, unattended: for each step of the plan, the setpoints are sent and the regulators
// started, the bench is waited for until both sides are at their setpoints and dT is steady, then
// one sweep is run and analysed. Every point and every step's results are handed on (and written
// to the result files) as soon as they exist.
//
// Whatever ends it (the last step, Stop, an error, the link lost for longer than the limit), the
// load is switched off and the setpoints and regulator states are put back as they were before
// the campaign, unless the plan asks to leave the bench at the last step. A link lost during a step
// pauses the campaign; once the board is back the step is taken up again where it was, with the
// points already measured kept and none taken twice.
//
// RunCampaign runs on the calling thread (kelvara-cli); CampaignEngine runs it on a thread of its
// own for the window, which observes it through the callbacks (called on the engine's thread).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "measure/BenchPort.h"
#include "measure/CampaignBenchState.h"
#include "measure/CampaignPlan.h"
#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::measure {

class ResultFiles;

enum class CampaignPhase { Preparing, Reaching, Settling, Sweeping, LinkLost, Restoring };
const char* CampaignPhaseName(CampaignPhase phase);  // "reaching setpoint", "settling", ...

struct CampaignProgress {
    int step = 0;                 // 0-based step of the plan
    int steps = 0;
    CampaignPhase phase = CampaignPhase::Preparing;
    int point = 0;                // 0-based point being waited for, while sweeping
    int points = 0;
    long long pointSecondsLeft = 0;  // the sweep's countdown for that point
    double tHot = 0, tCold = 0;      // live readings, Celsius
    double hotSetC = 0, coldSetC = 0;
    std::optional<double> dTRate;    // K/min over the steady window, while settling or gated
    double elapsedSeconds = 0;
    std::optional<double> secondsLeft;  // an estimate; none until one can be made
};

struct CampaignOptions {
    CampaignPlan plan;
    SetpointLimits limits;                          // the board's, from "08 0" / "08 1"
    int couples = 0;                                // N as the operator gave it, 0 when not given
    InstrumentUncertainty uncertainty;              // for every step's figures
    std::chrono::milliseconds second{1000};         // length of one "second" of the plan (tests shorten it)
    // A lost link, or a board silent with the link up, for longer than this ends the campaign.
    std::chrono::milliseconds linkLossLimit{60000};
    // At the end, a board that is gone is awaited this long to put the bench back; `hurry` (may
    // be null) cuts that wait short.
    std::chrono::milliseconds reconnectWait{30000};
    const std::atomic<bool>* hurry = nullptr;
};

enum class CampaignEnd { Completed, Stopped, Failed, Refused };

struct CampaignOutcome {
    CampaignEnd end = CampaignEnd::Completed;
    std::string failure;              // why, when Failed or Refused (naming the step)
    std::vector<SweepRun> runs;       // the steps completed, in order
    std::vector<RunResults> results;
    bool restored = false;            // load off and setpoints/regulators put back as asked
    std::string restoreFailure;       // what could not be put back
    std::vector<std::string> restoreCommands;  // when not restored: every command that puts it back
    BenchSettings before;             // the bench as the campaign found it
};

struct CampaignObserver {
    std::function<void(const CampaignProgress&)> progress;
    std::function<void(int step, const SweepPoint&)> point;  // step 0-based; each point once
    std::function<void(int step, const SweepRun&, const RunResults&)> stepDone;
    // CampaignEngine only, on its thread: the campaign has ended (the bench put back, Running()
    // false).
    std::function<void(const CampaignOutcome&)> finished;
};

// Refused (nothing sent) when the plan does not fit the board's limits or no telemetry arrives.
// `files`, when given, must be open; each point and results row is added as it exists.
CampaignOutcome RunCampaign(BenchPort& bench, const CampaignOptions& options, const std::atomic<bool>& stop,
                            const CampaignObserver& observer, ResultFiles* files = nullptr);

class CampaignEngine {
public:
    CampaignEngine() = default;
    ~CampaignEngine();  // stops a running campaign (restoring the bench) and joins
    CampaignEngine(const CampaignEngine&) = delete;
    CampaignEngine& operator=(const CampaignEngine&) = delete;

    // False when a campaign is still running. bench and files must outlive the run.
    bool Start(BenchPort& bench, CampaignOptions options, CampaignObserver observer, ResultFiles* files = nullptr);
    void Stop();
    bool Running() const { return running_.load(); }
    // Waits up to `timeout` for the campaign to end (its restore included); true when it has.
    bool Wait(std::chrono::milliseconds timeout);
    // The last campaign's outcome, once it has ended.
    std::optional<CampaignOutcome> Outcome() const;

private:
    void Join();

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::optional<CampaignOutcome> outcome_;
};

}  // namespace kelvara::measure
