/*
 * Adapts the process's bench session to the remote fronts' BenchAccess. Readings and identity are
 * read straight from the session, and command batches go through its queue with one completion per
 * batch. Sweeps and campaigns start on its engines only after a ServedRunFiles folder has been
 * opened for them. The engines' callbacks write progress, end state and finished results rows into
 * a shared Runs record under its mutex, and the query methods copy them out under the same mutex.
 * A start marks the run Running before handing it to the engine, and restores the earlier state
 * and discards the folder if the engine refuses.
 */
#include "remote/SessionBenchAccess.h"

#include <atomic>
#include <mutex>

#include "measure/CsvFiles.h"
#include "measure/RunAnalysis.h"

namespace kelvara::remote {

// Every field is read or written only with the mutex held: the engine callbacks write from their
// threads while the fronts' queries read from theirs.
struct SessionBenchAccess::Runs {
    mutable std::mutex mutex;
    RunProgress sweep, campaign;
    // The last completed sweep's row. Only a Completed sweep replaces it, so a failed or aborted
    // sweep leaves the previous row in place.
    std::optional<std::string> sweepRow;
    std::vector<std::string> rows;  // every finished sweep's and campaign step's row, oldest first
};

namespace {

// Holds the session's line observation for exactly as long as the front keeps the subscription, so
// the subscription's lifetime is the observation's.
class LineSubscription final : public BenchAccess::Subscription {
public:
    explicit LineSubscription(measure::BenchSession::LineObservation observation) : observation_(std::move(observation)) {}

private:
    measure::BenchSession::LineObservation observation_;
};

// Turns an engine's end into what the queries report: Done when completed, otherwise Failed with
// the given reason. The point and step counts stay at their defaults.
RunProgress Ended(bool completed, const std::string& failure, std::string folder) {
    RunProgress p;
    p.state = completed ? RunState::Done : RunState::Failed;
    p.reason = failure;
    p.folder = std::move(folder);
    return p;
}

}  // namespace

SessionBenchAccess::SessionBenchAccess(measure::BenchSession& session, RunFilesPlace place)
    : session_(session), place_(std::move(place)), runs_(std::make_shared<Runs>()) {}

SessionBenchAccess::~SessionBenchAccess() = default;

BenchReading SessionBenchAccess::Reading() const {
    const measure::BenchSnapshot line = session_.Current();
    BenchReading r;
    // Connected before its first line, the board has no reading yet: zeros are no measurement.
    r.connected = session_.Connected() && line.line > 0;
    r.values = line.values;
    r.captured = line.values.Captured;
    return r;
}

std::string SessionBenchAccess::Serial() const { return session_.Identity().serial; }

std::optional<measure::SetpointLimits> SessionBenchAccess::Limits() const { return session_.Identity().limits; }

bool SessionBenchAccess::PcMode() const { return session_.Identity().pcMode; }

// Each command is queued separately, and the batch counts down as their outcomes arrive in any
// order. For example, with three commands the callback whose fetch_sub returns 1 is the last one,
// and it passes false to done if any of the three was unconfirmed. With no commands no callback
// runs, so done is not called.
void SessionBenchAccess::Submit(std::vector<std::string> commands, Completion done) {
    struct Batch {
        std::atomic<std::size_t> left;
        std::atomic<bool> confirmed{true};
        Completion done;
    };
    // Shared because every command's callback holds it; it lives until the last of them has run.
    auto batch = std::make_shared<Batch>();
    // The count is set before the first Submit, so a callback that runs at once still sees the
    // full count.
    batch->left = commands.size();
    batch->done = std::move(done);
    for (std::string& text : commands) {
        session_.Submit(std::move(text), measure::CommandOrigin::Operator, [batch](const measure::CommandOutcome& o) {
            if (!o.confirmed) batch->confirmed = false;
            if (batch->left.fetch_sub(1) == 1 && batch->done) batch->done(batch->confirmed.load());
        });
    }
}

bool SessionBenchAccess::StartSweep(const SweepRequest& request, std::string* error) {
    if (!session_.Connected()) {
        *error = "no board connected";
        return false;
    }
    if (session_.CampaignRunning()) {
        *error = "a campaign runs";
        return false;
    }
    if (session_.SweepRunning()) {
        *error = "a sweep runs already";
        return false;
    }
    measure::SweepOptions options;
    options.points = request.points;
    options.settleSeconds = request.settleSeconds;
    options.steady = request.steady;
    options.couples = session_.Identity().couples;
    // The session refuses a start with no board, or while either kind of run is going. These
    // checks make the later refusal message specific to an engine still ending.
    options.failOnUnconfirmedCommand = true;  // a remote script cannot see the window's log

    // The folder first: a run whose points could not be kept does not start.
    std::shared_ptr<ServedRunFiles> files = ServedRunFiles::Open(place_, session_.Identity(), nullptr, error);
    if (!files) return false;
    // The setpoints on the bench at the start are what the run's files record as its hot and cold
    // set.
    const TelemetrySnapshot now = session_.Current().values;
    files->BeginSweep(options.source, options.couples, now.TSetPointHot, now.TSetPointCold);

    // The callbacks capture copies of runs_ and files and not this, so they stay valid if they run
    // after this object is gone.
    std::shared_ptr<Runs> runs = runs_;
    const std::string folder = files->Folder();
    measure::SweepObserver observer;
    observer.progress = [runs, folder](const measure::SweepProgress& p) {
        std::lock_guard lock(runs->mutex);
        // p.step counts from zero and is stored from one: step 0 of 10 shows as point 1 of 10.
        runs->sweep = RunProgress{RunState::Running, p.step + 1, p.points, {}, folder};
    };
    observer.point = [files](const measure::SweepPoint& point) { files->AddSweepPoint(point); };
    // The files are closed first, and the row is built outside the lock. State and rows are then
    // updated under one lock, so a reader never sees Done without the finished sweep's row.
    auto finished = [runs, files](const measure::SweepOutcome& outcome) {
        files->EndSweep(outcome.run);
        std::optional<std::string> row;
        if (outcome.end == measure::SweepEnd::Completed)
            row = measure::ResultsCsvRow(1, outcome.run, measure::AnalyzeRun(outcome.run));
        std::lock_guard lock(runs->mutex);
        // A Stopped sweep reads "aborted"; any other end that did not complete carries the
        // engine's failure text.
        runs->sweep = Ended(outcome.end == measure::SweepEnd::Completed,
                            outcome.end == measure::SweepEnd::Stopped ? "aborted" : outcome.failure, files->Folder());
        if (row) {
            runs->sweepRow = row;
            runs->rows.push_back(*row);
        }
    };
    // Running is set before the engine starts: set after it, it could overwrite a progress or end
    // the engine had already reported. `before` lets a refused start put back what the queries
    // showed.
    const RunProgress before = SweepState();
    {
        std::lock_guard lock(runs->mutex);
        runs->sweep = RunProgress{RunState::Running, 1, request.points, {}, folder};
    }
    // Discard is allowed here because no engine was given the files.
    if (!session_.StartSweep(options, observer, finished)) {
        files->Discard();
        std::lock_guard lock(runs->mutex);
        runs->sweep = before;
        *error = "the last sweep is still ending";
        return false;
    }
    return true;
}

RunProgress SessionBenchAccess::SweepState() const {
    std::lock_guard lock(runs_->mutex);
    return runs_->sweep;
}

void SessionBenchAccess::AbortSweep() {
    // Without a running sweep this does nothing.
    if (session_.SweepRunning()) session_.StopEngines();
}

std::optional<std::string> SessionBenchAccess::SweepResultRow() const {
    std::lock_guard lock(runs_->mutex);
    return runs_->sweepRow;
}

std::vector<std::string> SessionBenchAccess::ResultRows() const {
    std::lock_guard lock(runs_->mutex);
    return runs_->rows;
}

bool SessionBenchAccess::StartCampaign(const measure::CampaignPlan& plan, std::string* error) {
    const measure::BoardIdentity identity = session_.Identity();
    // A campaign also needs the board's setpoint limits, which the options take by value below.
    if (!identity.connected || !identity.limits) {
        *error = "no board connected";
        return false;
    }
    if (session_.SweepRunning()) {
        *error = "a sweep runs";
        return false;
    }
    if (session_.CampaignRunning()) {
        *error = "a campaign runs already";
        return false;
    }
    measure::CampaignOptions options;
    options.plan = plan;
    options.limits = *identity.limits;
    options.couples = identity.couples;

    std::shared_ptr<ServedRunFiles> files = ServedRunFiles::Open(place_, identity, &plan, error);
    if (!files) return false;

    std::shared_ptr<Runs> runs = runs_;
    const std::string folder = files->Folder();
    measure::CampaignObserver observer;
    observer.progress = [runs, folder](const measure::CampaignProgress& p) {
        std::lock_guard lock(runs->mutex);
        runs->campaign = RunProgress{RunState::Running, p.step + 1, p.steps, {}, folder};
    };
    // Each step's row is added as that step ends, numbered from one, so ResultRows grows during a
    // campaign.
    observer.stepDone = [runs](int step, const measure::SweepRun& run, const measure::RunResults& results) {
        std::string row = measure::ResultsCsvRow(step + 1, run, results);
        std::lock_guard lock(runs->mutex);
        runs->rows.push_back(std::move(row));
    };
    // The step rows are already in place from stepDone; the end only closes the files and sets the
    // final state.
    observer.finished = [runs, files](const measure::CampaignOutcome& outcome) {
        files->EndCampaign(outcome.results);
        std::lock_guard lock(runs->mutex);
        runs->campaign = Ended(outcome.end == measure::CampaignEnd::Completed,
                               outcome.end == measure::CampaignEnd::Stopped ? "aborted" : outcome.failure,
                               files->Folder());
    };
    const RunProgress before = CampaignState();
    {
        std::lock_guard lock(runs->mutex);
        runs->campaign = RunProgress{RunState::Running, 1, static_cast<int>(plan.steps.size()), {}, folder};
    }
    // The engine writes each step's points and rows into these files itself, on its own thread.
    if (!session_.StartCampaign(options, observer, files->CampaignFiles())) {
        files->Discard();
        std::lock_guard lock(runs->mutex);
        runs->campaign = before;
        *error = "the last campaign is still ending";
        return false;
    }
    return true;
}

RunProgress SessionBenchAccess::CampaignState() const {
    std::lock_guard lock(runs_->mutex);
    return runs_->campaign;
}

void SessionBenchAccess::AbortCampaign() {
    if (session_.CampaignRunning()) session_.StopEngines();
}

std::unique_ptr<BenchAccess::Subscription> SessionBenchAccess::SubscribeLines(LineListener listener) {
    // Every delivered line is marked connected, unlike Reading's check: a line that arrived came
    // from the board.
    return std::make_unique<LineSubscription>(session_.ObserveLines([listener = std::move(listener)](const measure::BenchSnapshot& line) {
        BenchReading r;
        r.connected = true;
        r.values = line.values;
        r.captured = line.values.Captured;
        listener(r);
    }));
}

}  // namespace kelvara::remote
