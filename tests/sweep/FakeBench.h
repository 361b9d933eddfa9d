#pragma once
// A bench below the sweep engine: records the commands, answers snapshots from a small generator
// model driven by the load position, and delivers a "telemetry line" every `linePeriod`, each
// with a board time one line period on. The board can be made to fall silent (the link up) at a
// chosen load command, for a while or for good.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "measure/BenchPort.h"
#include "measure/LoadCommand.h"

namespace kelvara::test {

class FakeBench : public measure::BenchPort {
public:
    bool SendCommand(const std::string& text) override {
        std::lock_guard lock(mutex_);
        commands_.push_back(text);
        if (text.rfind("06 0 2 ", 0) == 0) {
            boardTimeAtLoad_.push_back(time_);
            if (static_cast<int>(boardTimeAtLoad_.size()) == silentAtLoad)
                silentUntil_ = silentFor ? Clock::now() + *silentFor : Clock::time_point::max();
            level_ = text == measure::kLoadOffCommand ? 0 : std::stoi(text.substr(10), nullptr, 16);
            // Each load step disturbs the bench afresh: the drift counts the lines since the step,
            // not wall time, so a stalled machine cannot make the bench settle sooner.
            linesSinceStep_ = 0;
        }
        return confirms;
    }
    TelemetrySnapshot Snapshot() const override {
        std::lock_guard lock(mutex_);
        TelemetrySnapshot s;
        s.Time = time_;
        s.THot = 100;
        s.TCold = static_cast<float>(20 + (dTDrift ? dTDrift(linesSinceStep_) : 0));
        // Voc 2 V, R 2 ohm, a load of 0.01 S per step.
        const double g = level_ * 0.01;
        const double current = g > 0 ? 2.0 / (2.0 + 1.0 / g) : 0.0;
        s.IGen = static_cast<float>(current);
        s.UGen = static_cast<float>(2.0 - 2.0 * current);
        s.ILoad = s.IGen;
        s.ULoad = s.UGen * 0.5f;
        s.LoadLevel = static_cast<std::uint8_t>(level_);
        s.TSetPointHot = 100;
        s.TSetPointCold = 20;
        return s;
    }
    bool Connected() const override { return connected; }
    bool WaitForTelemetry(std::chrono::milliseconds timeout) override {
        // The board's line period, as a timed wait: the engine must wake on it.
        std::unique_lock lock(mutex_);
        ++waits_;
        if (timeout < linePeriod || Clock::now() < silentUntil_) {
            never_.wait_for(lock, timeout);
            return false;
        }
        never_.wait_for(lock, linePeriod);
        ++linesSinceStep_;
        time_ += static_cast<std::uint32_t>(linePeriod.count());
        return true;
    }

    // The board time of the newest line when each load command arrived, in order.
    std::vector<std::uint32_t> BoardTimeAtLoadCommands() const {
        std::lock_guard lock(mutex_);
        return boardTimeAtLoad_;
    }

    std::vector<std::string> Commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    std::vector<std::string> LoadCommands() const {
        std::vector<std::string> found;
        for (const auto& c : Commands())
            if (c.rfind("06 ", 0) == 0) found.push_back(c);
        return found;
    }

    bool confirms = true;
    bool connected = true;
    std::chrono::milliseconds linePeriod{2};
    std::function<double(int lines)> dTDrift;  // added to TCold, by telemetry lines since the last load step
    int silentAtLoad = -1;  // no lines from this load command on (1-based; the load-off counts too) ...
    std::optional<std::chrono::milliseconds> silentFor;  // ... for this long, or for good

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    std::condition_variable never_;
    std::vector<std::string> commands_;
    int level_ = 0;
    int waits_ = 0;
    int linesSinceStep_ = 0;
    std::uint32_t time_ = 1000;
    std::vector<std::uint32_t> boardTimeAtLoad_;
    Clock::time_point silentUntil_{};
};

}  // namespace kelvara::test
