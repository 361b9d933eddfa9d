#pragma once
// What `/api/v1/status` and the MQTT `status` topic tell about the bench: who it is, whether the
// board is there, what runs on it, and how many remote clients watch it.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelvara::remote {

// A run's state by the names SWEep:STATe? answers: "IDLE", "RUNNING", "DONE", "FAILED".
inline constexpr const char* kRunIdle = "IDLE";
inline constexpr const char* kRunRunning = "RUNNING";
inline constexpr const char* kRunFailed = "FAILED";

struct SweepStatus {
    std::string state = kRunIdle;
    int point = 0;     // 1-based point being taken, while running
    int points = 0;
    std::string reason;  // why it failed
    std::string folder;  // where the run's files are; empty before any run
};

struct CampaignStatus {
    std::string state = kRunIdle;
    int step = 0;      // 1-based step being run, while running
    int steps = 0;
    std::string progress;  // the one-line account the window shows
    std::string reason;
    std::string folder;
};

struct RecordingStatus {
    bool active = false;
    std::string file;
    long long rows = 0;
};

struct BenchStatus {
    std::string name;
    std::string serial;   // empty while no board has answered
    bool connected = false;
    std::string mode;     // "PC", "LOCAL"; empty while unknown
    SweepStatus sweep;
    CampaignStatus campaign;
    RecordingStatus recording;
    int clients = 0;      // remote clients connected, all fronts together
    int results = 0;      // results rows so far: a reader refetches them when this grows
    bool online = true;   // false only in the MQTT last will and the clean-shutdown message
};

nlohmann::json StatusJson(const BenchStatus& status);

// The MQTT last will: retained, so a dashboard sees a bench whose publisher died as offline.
nlohmann::json OfflineStatusJson();

}  // namespace kelvara::remote
