#pragma once
// What the remote fronts need from the bench, and nothing more: the current reading, who the board
// is, settings through the command queue with a completion callback, and the sweep and campaign
// engines. One implementation sits on the process's bench; tests put a scripted one below the
// fronts. No call may block on the board: the fronts call from their I/O thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/CampaignPlan.h"
#include "measure/SweepRun.h"

namespace kelvara::remote {

// One telemetry line as the fronts see it, with the wall-clock time it was taken.
struct BenchReading {
    bool connected = false;
    TelemetrySnapshot values;
    std::chrono::system_clock::time_point captured{};
};

enum class RunState { Idle, Running, Done, Failed };

struct RunProgress {
    RunState state = RunState::Idle;
    int at = 0;            // 1-based point of a sweep or step of a campaign, while running
    int of = 0;
    std::string reason;    // why, when Failed
    std::string folder;    // where the run's files are, from its start on; empty before any run
};

struct SweepRequest {
    int points = 10;
    int settleSeconds = 2;
    bool steady = false;
};

class BenchAccess {
public:
    // Runs once per Submit, on whatever thread completed the last command (possibly before Submit
    // returns): true when the board confirmed every command.
    using Completion = std::function<void(bool confirmed)>;
    using LineListener = std::function<void(const BenchReading&)>;

    // Alive while the listener is subscribed; destroying it unsubscribes, and once that returns
    // the listener never runs again.
    class Subscription {
    public:
        virtual ~Subscription() = default;
    };

    virtual ~BenchAccess() = default;

    virtual BenchReading Reading() const = 0;
    virtual std::string Serial() const = 0;                          // "" while no board is known
    virtual std::optional<measure::SetpointLimits> Limits() const = 0;  // none until the board told them
    virtual bool PcMode() const = 0;

    // The board commands go out in order through the command queue.
    virtual void Submit(std::vector<std::string> commands, Completion done) = 0;

    // False with the reason when a run cannot start (one runs already, no board).
    virtual bool StartSweep(const SweepRequest& request, std::string* error) = 0;
    virtual RunProgress SweepState() const = 0;
    virtual void AbortSweep() = 0;
    // The results.csv row of the last sweep that completed.
    virtual std::optional<std::string> SweepResultRow() const = 0;
    // Every results.csv row of this session's runs (sweeps and campaign steps), oldest first; the
    // header is measure::ResultsCsvHeader().
    virtual std::vector<std::string> ResultRows() const = 0;

    virtual bool StartCampaign(const measure::CampaignPlan& plan, std::string* error) = 0;
    virtual RunProgress CampaignState() const = 0;
    virtual void AbortCampaign() = 0;

    // The listener runs on the thread that applied the line: copy and hand on, never block.
    [[nodiscard]] virtual std::unique_ptr<Subscription> SubscribeLines(LineListener listener) = 0;
};

}  // namespace kelvara::remote
