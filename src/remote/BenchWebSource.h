#pragma once
// The bench as the page, the API and the MQTT feed read it: the remote fronts' bench access for
// the reading, the board and the runs, and the few things only the bench session holds (trend
// history, recording, the session's results rows) handed in as functions, so that the window and
// serve can each give theirs.
#include <functional>
#include <string>
#include <vector>

#include "measure/TrendHistory.h"
#include "remote/Front.h"
#include "remote/StatusJson.h"
#include "remote/WebRoutes.h"

namespace kelvara::remote {

struct BenchExtras {
    // Runs `read` with the trend history and its current time (seconds on the history's axis).
    std::function<void(const std::function<void(const measure::TrendHistory&, double now)>& read)> trends;
    std::function<RecordingStatus()> recording;
    std::function<int()> clients;  // over every front
};

class BenchWebSource final : public WebSource {
public:
    BenchWebSource(RemoteContext context, BenchExtras extras) : context_(std::move(context)), extras_(std::move(extras)) {}

    nlohmann::json Snapshot() override;
    nlohmann::json Status() override;
    nlohmann::json Trend(int seconds) override;
    nlohmann::ordered_json Results() override;

    BenchStatus StatusNow();

private:
    RemoteContext context_;
    BenchExtras extras_;
};

}  // namespace kelvara::remote
