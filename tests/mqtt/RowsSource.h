#pragma once
// A bench for the MQTT publisher's tests and benchmark: a status named "bench" with a settable
// campaign state, and results rows the test adds one by one. Any thread.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "remote/StatusJson.h"
#include "remote/WebRoutes.h"

namespace kelvara::test {

class RowsSource : public remote::WebSource {
public:
    nlohmann::json Snapshot() override { return {}; }
    nlohmann::json Status() override {
        remote::BenchStatus s;
        s.name = "bench";
        std::lock_guard lock(mutex_);
        s.campaign.state = campaignState_;
        return remote::StatusJson(s);
    }
    nlohmann::json Trend(int) override { return {}; }
    nlohmann::ordered_json Results() override {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    void AddRow(int step) {
        std::lock_guard lock(mutex_);
        rows_.push_back({{"step", step}, {"source", "GEN"}, {"Pmax_W", 0.1234}});
    }
    void SetCampaignState(std::string state) {
        std::lock_guard lock(mutex_);
        campaignState_ = std::move(state);
    }

private:
    std::mutex mutex_;
    nlohmann::ordered_json rows_ = nlohmann::ordered_json::array();
    std::string campaignState_ = remote::kRunIdle;
};

}  // namespace kelvara::test
