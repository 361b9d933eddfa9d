/*
 * Stands in for the bench behind the remote fronts. Tests set the reading, limits, serial and
 * result rows, and the BenchAccess overrides return them under one mutex. Submit records every
 * command and either confirms at once or, while held, queues the completion until CompleteOne runs
 * it. Sweep and campaign starts are recorded and marked Running at step 1. Aborts mark them Failed
 * but keep their folder. Line listeners are kept as weak pointers, and PublishLine calls the live
 * ones.
 */
#pragma once
// A scripted bench below the remote fronts: a settable reading and limits, every submitted
// command recorded, completions held until the test releases them. Any thread.
#include <deque>
#include <memory>
#include <mutex>

#include "remote/BenchAccess.h"

namespace kelvara::test {

class FakeBenchAccess : public remote::BenchAccess {
public:
    FakeBenchAccess() {
        reading_.connected = true;
        // Limits have a value from the start; SetLimits(std::nullopt) is how a test makes them
        // absent.
        limits_ = measure::SetpointLimits{20, 150, 5, 80};
    }

    // --- what the test scripts
    void SetReading(const TelemetrySnapshot& values, bool connected = true) {
        std::lock_guard lock(mutex_);
        reading_.values = values;
        reading_.connected = connected;
    }
    void SetLimits(std::optional<measure::SetpointLimits> limits) {
        std::lock_guard lock(mutex_);
        limits_ = limits;
    }
    void SetSerial(std::string serial) {
        std::lock_guard lock(mutex_);
        serial_ = std::move(serial);
    }
    void AddResultRow(std::string row) {
        std::lock_guard lock(mutex_);
        resultRows_.push_back(std::move(row));
    }
    // Sets the reading and hands it to the line listeners, as a telemetry line would.
    void PublishLine(const remote::BenchReading& reading) {
        // Live listeners are copied into strong pointers under the lock and called after it is
        // released. A listener can then call Reading or Submit without deadlocking on the
        // non-recursive mutex.
        std::vector<std::shared_ptr<LineListener>> listeners;
        {
            std::lock_guard lock(mutex_);
            reading_ = reading;
            // Expired entries are skipped here but never removed from listeners_.
            for (const auto& weak : listeners_)
                if (auto l = weak.lock()) listeners.push_back(l);
        }
        for (const auto& l : listeners) (*l)(reading);
    }
    // Settings complete at once (confirmed) unless held.
    void HoldCompletions(bool hold) {
        std::lock_guard lock(mutex_);
        hold_ = hold;
    }
    // Completes the oldest held submission; false when none is held.
    bool CompleteOne(bool confirmed) {
        // Completions run in the order they were held, oldest first.
        Completion done;
        {
            std::lock_guard lock(mutex_);
            if (held_.empty()) return false;
            done = std::move(held_.front());
            held_.pop_front();
        }
        // Runs outside the lock, for the same reason as in PublishLine.
        done(confirmed);
        return true;
    }
    std::vector<std::string> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t Held() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

    // --- BenchAccess
    remote::BenchReading Reading() const override {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    std::string Serial() const override {
        std::lock_guard lock(mutex_);
        return serial_;
    }
    std::optional<measure::SetpointLimits> Limits() const override {
        std::lock_guard lock(mutex_);
        return limits_;
    }
    bool PcMode() const override { return true; }
    void Submit(std::vector<std::string> commands, Completion done) override {
        {
            std::lock_guard lock(mutex_);
            // Commands are recorded even when their completion is held.
            sent_.insert(sent_.end(), commands.begin(), commands.end());
            if (hold_) {
                held_.push_back(std::move(done));
                return;
            }
        }
        // With no hold, the completion runs on the submitting thread after the lock is released,
        // confirmed.
        done(true);
    }
    bool StartSweep(const remote::SweepRequest& request, std::string* error) override {
        std::lock_guard lock(mutex_);
        // Only one sweep may run at a time. After AbortSweep sets Failed, a new sweep is accepted.
        // error must point somewhere.
        if (sweep_.state == remote::RunState::Running) {
            *error = "a sweep runs already";
            return false;
        }
        sweeps_.push_back(request);
        // The folder is numbered by the count of sweeps started, so the second one gives
        // "/runs/sweep \"2\"". Progress begins at 1 of request.points.
        sweep_ = {remote::RunState::Running, 1, request.points, {}, "/runs/sweep \"" + std::to_string(sweeps_.size()) + "\""};
        return true;
    }
    remote::RunProgress SweepState() const override {
        std::lock_guard lock(mutex_);
        return sweep_;
    }
    void AbortSweep() override {
        std::lock_guard lock(mutex_);
        // The folder is carried over so the test can still see where the aborted run was.
        sweep_ = {remote::RunState::Failed, 0, 0, "aborted", sweep_.folder};
    }
    // There is never a sweep result row, whatever has run.
    std::optional<std::string> SweepResultRow() const override { return std::nullopt; }
    std::vector<std::string> ResultRows() const override {
        std::lock_guard lock(mutex_);
        return resultRows_;
    }
    bool StartCampaign(const measure::CampaignPlan& plan, std::string* error) override {
        std::lock_guard lock(mutex_);
        campaigns_.push_back(plan);
        // Always accepted, even while a campaign runs. The total is the number of plan steps.
        campaign_ = {remote::RunState::Running, 1, static_cast<int>(plan.steps.size()), {}, "/runs/campaign"};
        return true;
    }
    remote::RunProgress CampaignState() const override {
        std::lock_guard lock(mutex_);
        return campaign_;
    }
    void AbortCampaign() override {
        std::lock_guard lock(mutex_);
        campaign_ = {remote::RunState::Failed, 0, 0, "aborted", campaign_.folder};
    }
    // The listener is held by its subscription: dropping it ends the calls (the test publishes on
    // its own thread, so no call runs while the subscription goes).
    std::unique_ptr<Subscription> SubscribeLines(LineListener listener) override {
        // The subscription holds the only lasting strong pointer. Destroying it expires the weak
        // entry, so later PublishLine calls skip it.
        struct Held : Subscription {
            std::shared_ptr<LineListener> listener;
        };
        auto held = std::make_unique<Held>();
        held->listener = std::make_shared<LineListener>(std::move(listener));
        std::lock_guard lock(mutex_);
        listeners_.push_back(held->listener);
        return held;
    }

    std::vector<remote::SweepRequest> Sweeps() const {
        std::lock_guard lock(mutex_);
        return sweeps_;
    }
    std::vector<measure::CampaignPlan> Campaigns() const {
        std::lock_guard lock(mutex_);
        return campaigns_;
    }

private:
    mutable std::mutex mutex_;
    remote::BenchReading reading_;
    std::optional<measure::SetpointLimits> limits_;
    std::string serial_ = "SIM00001";
    bool hold_ = false;
    std::deque<Completion> held_;
    std::vector<std::string> sent_;
    remote::RunProgress sweep_, campaign_;
    std::vector<remote::SweepRequest> sweeps_;
    std::vector<measure::CampaignPlan> campaigns_;
    std::vector<std::string> resultRows_;
    // Weak pointers, so the bench never keeps a listener alive after its subscription is gone.
    std::vector<std::weak_ptr<LineListener>> listeners_;
};

}  // namespace kelvara::test
