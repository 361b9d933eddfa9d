#pragma once
// A bench for the campaign engine's tests: each side follows its setpoint (first order) while its
// regulator runs, a module with known S, R and K sits between them, the load follows the load
// commands, and telemetry arrives every tenth of a "second". Time runs in the plan's seconds, scaled
// from the clock, so a test shortens a campaign by shortening its "second". The link can be made
// to drop at a chosen load command, for a while or for good; the board can likewise fall silent
// with the link up (no lines, the value table frozen, commands still taken).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "measure/BenchPort.h"

namespace kelvara::measure::testing {

struct FollowingBenchSettings {
    std::chrono::milliseconds second{20};
    double tauSeconds = 1.0;        // the regulators' time constant
    double hotCeilingC = 1000;      // the heater cannot take the HOT side above this
    double hotRippleK = 0;          // THot this much above and below, line by line (a regulator that hunts)
    double hotDriftKPerMin = 0;     // THot reads this much higher each minute (a drifting sensor or bench)
    float hotSetC = 25, coldSetC = 25;
    bool hotRunning = false, coldRunning = false;
    double seebeck = 0.0508;        // V/K, whole module
    double resistance = 1.5;        // ohm
    double conductance = 0.8;       // W/K
    bool telemetry = true;
};

class FollowingBench : public BenchPort {
public:
    using Clock = std::chrono::steady_clock;

    explicit FollowingBench(FollowingBenchSettings settings = {}) : s_(settings), last_(Clock::now()) {
        t_[0] = t_[1] = 25.0;
        set_[0] = s_.hotSetC;
        set_[1] = s_.coldSetC;
        run_[0] = s_.hotRunning;
        run_[1] = s_.coldRunning;
        AdvanceLocked();
    }

    // The link drops when the `n`-th load command (1-based) arrives, for `outage` or for good.
    void DropLinkAtLoadCommand(int n, std::optional<std::chrono::milliseconds> outage) {
        std::lock_guard lock(mutex_);
        dropAt_ = n;
        outage_ = outage;
    }

    // The board falls silent when the `n`-th load command (1-based) arrives, for `outage` or for good.
    void SilenceAtLoadCommand(int n, std::optional<std::chrono::milliseconds> outage) {
        std::lock_guard lock(mutex_);
        silentAt_ = n;
        silentOutage_ = outage;
    }

    std::vector<std::string> Commands() const {  // those the board confirmed, in order
        std::lock_guard lock(mutex_);
        return commands_;
    }
    int Drops() const {
        std::lock_guard lock(mutex_);
        return drops_;
    }

    bool SendCommand(const std::string& text) override {
        std::lock_guard lock(mutex_);
        AdvanceLocked();
        if (!connected_) return false;
        if (text.rfind("06 ", 0) == 0 && ++loadCommands_ == dropAt_) {
            connected_ = false;
            ++drops_;
            reconnectAt_ = outage_ ? std::optional<Clock::time_point>(Clock::now() + *outage_) : std::nullopt;
            changed_.notify_all();
            return false;
        }
        if (text.rfind("06 ", 0) == 0 && loadCommands_ == silentAt_)
            silentUntil_ = silentOutage_ ? Clock::now() + *silentOutage_ : Clock::time_point::max();
        commands_.push_back(text);
        int side = 0, level = 0;
        float value = 0;
        char run = 0;
        if (std::sscanf(text.c_str(), "30 %d , %f", &side, &value) == 2) set_[side & 1] = value;
        else if (std::sscanf(text.c_str(), "30 %d %c", &side, &run) == 2) run_[side & 1] = run == '1';
        else if (text == "06 0 2 20 00") load_ = 0;
        else if (std::sscanf(text.c_str(), "06 0 2 00 %x", &level) == 1) load_ = level & 0xFF;
        return true;
    }

    TelemetrySnapshot Snapshot() const override {
        std::lock_guard lock(mutex_);
        const_cast<FollowingBench*>(this)->AdvanceLocked();
        return values_;
    }

    bool Connected() const override {
        std::lock_guard lock(mutex_);
        const_cast<FollowingBench*>(this)->AdvanceLocked();
        return connected_;
    }

    bool WaitForTelemetry(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        const auto line = std::max(std::chrono::milliseconds(1), s_.second / 10);
        if (!connected_ || !s_.telemetry || Clock::now() < silentUntil_) {
            changed_.wait_for(lock, timeout);  // nothing arrives; woken only to end early on a drop
            AdvanceLocked();
            return false;
        }
        changed_.wait_for(lock, std::min(line, timeout));
        ++lines_;
        AdvanceLocked();
        return connected_;
    }

private:
    void AdvanceLocked() {
        const auto now = Clock::now();
        if (!connected_ && reconnectAt_ && now >= *reconnectAt_) connected_ = true;
        const double dt = std::chrono::duration<double>(now - last_) / std::chrono::duration<double>(s_.second);
        last_ = now;
        if (!connected_) return;  // the console sees the values from before the loss
        seconds_ += dt;
        const double k = 1 - std::exp(-dt / s_.tauSeconds);
        for (int side = 0; side < 2; ++side) {
            if (!run_[side]) continue;
            double target = set_[side];
            if (side == 0) target = std::min(target, s_.hotCeilingC);
            t_[side] += (target - t_[side]) * k;
        }
        // The swing counts telemetry lines, not time: however late the engine looks, two lines in
        // a row never agree.
        if (now < silentUntil_) return;  // the board measures nothing new
        const double tHot = t_[0] + (lines_ % 2 ? s_.hotRippleK : -s_.hotRippleK) + s_.hotDriftKPerMin * seconds_ / 60;
        const double tCold = t_[1];
        const double dT = tHot - tCold;
        const double voc = s_.seebeck * dT;
        const double i = load_ == 0 ? 0.0 : voc / (s_.resistance + 1.0 / (0.01 * load_));
        const double u = voc - s_.resistance * i;
        const double th = tHot + 273.15, tc = tCold + 273.15;
        values_.Time = static_cast<std::uint32_t>(seconds_ * 1000);
        values_.THot = static_cast<float>(tHot);
        values_.TCold = static_cast<float>(tCold);
        values_.QHot = static_cast<float>(s_.conductance * dT + s_.seebeck * th * i - i * i * s_.resistance / 2);
        values_.QCold = static_cast<float>(s_.conductance * dT + s_.seebeck * tc * i + i * i * s_.resistance / 2);
        values_.UGen = values_.ULoad = static_cast<float>(u);
        values_.IGen = values_.ILoad = static_cast<float>(i);
        values_.TSetPointHot = set_[0];
        values_.TSetPointCold = set_[1];
        values_.LoadLevel = static_cast<std::uint8_t>(load_);
        auto status = [&](int side) {
            return static_cast<std::uint8_t>((run_[side] ? 1 : 0) | (run_[side] && std::fabs(t_[side] - set_[side]) < 0.5 ? 2 : 0));
        };
        values_.PidStatusHot = status(0);
        values_.PidStatusCold = status(1);
        values_.N = 127;
    }

    FollowingBenchSettings s_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point last_;
    double seconds_ = 0;
    double t_[2];
    float set_[2];
    bool run_[2];
    int load_ = 0;
    long long lines_ = 0;
    TelemetrySnapshot values_{};
    bool connected_ = true;
    int loadCommands_ = 0;
    int dropAt_ = -1;
    int drops_ = 0;
    std::optional<std::chrono::milliseconds> outage_;
    std::optional<Clock::time_point> reconnectAt_;
    int silentAt_ = -1;
    std::optional<std::chrono::milliseconds> silentOutage_;
    Clock::time_point silentUntil_{};
    std::vector<std::string> commands_;
};

}  // namespace kelvara::measure::testing
