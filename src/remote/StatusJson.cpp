/*
 * Turns a BenchStatus into the status object. Each run's block always has its state, and counts,
 * reason and folder appear only when the state or content gives them meaning, so a reader tests
 * for a key rather than for zero.
 */
#include "remote/StatusJson.h"

#include <nlohmann/json.hpp>

namespace kelvara::remote {

nlohmann::json StatusJson(const BenchStatus& s) {
    nlohmann::json sweep{{"state", s.sweep.state}};
    // Point counts appear only while running; an idle or finished sweep has no current point.
    if (s.sweep.state == kRunRunning) {
        sweep["point"] = s.sweep.point;
        sweep["of"] = s.sweep.points;
    }
    if (s.sweep.state == kRunFailed) sweep["reason"] = s.sweep.reason;
    // The folder is kept after a run ends so a client can find the last run's files; it is absent
    // only before any run.
    if (!s.sweep.folder.empty()) sweep["folder"] = s.sweep.folder;

    nlohmann::json campaign{{"state", s.campaign.state}};
    if (s.campaign.state == kRunRunning) {
        campaign["step"] = s.campaign.step;
        campaign["of"] = s.campaign.steps;
        campaign["progress"] = s.campaign.progress;
    }
    if (s.campaign.state == kRunFailed) campaign["reason"] = s.campaign.reason;
    if (!s.campaign.folder.empty()) campaign["folder"] = s.campaign.folder;

    nlohmann::json recording{{"active", s.recording.active}};
    if (s.recording.active) {
        recording["file"] = s.recording.file;
        recording["rows"] = s.recording.rows;
    }

    // An empty serial or mode becomes null rather than an empty string.
    return {
        {"name", s.name},
        {"serial", s.serial.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.serial)},
        {"connected", s.connected},
        {"mode", s.mode.empty() ? nlohmann::json(nullptr) : nlohmann::json(s.mode)},
        {"sweep", std::move(sweep)},
        {"campaign", std::move(campaign)},
        {"recording", std::move(recording)},
        {"clients", s.clients},
        {"results", s.results},
        {"online", s.online},
    };
}

// Only connected and online are present; name, runs and clients are left out.
nlohmann::json OfflineStatusJson() { return {{"connected", false}, {"online", false}}; }

}  // namespace kelvara::remote
