/*
 * Builds, starts and tears down the remote fronts of one bench session. Start first stops any
 * previous set. It then creates the bench access and the I/O thread, which every front receives
 * through one RemoteContext, adds a front for each protocol chosen, and starts the fronts in
 * order, reporting each outcome. Stop halts the fronts, then the I/O thread, and destroys fronts,
 * thread and access only after both have stopped.
 */
#include "remote/BenchFronts.h"

#include "measure/TrendCollector.h"
#include "remote/MqttFeedFront.h"
#include "remote/MqttQueueRoot.h"
#include "remote/ScpiFront.h"
#include "remote/SessionBenchAccess.h"
#include "remote/WebFront.h"

namespace kelvara::remote {

BenchFronts::BenchFronts(measure::BenchSession& session, Identity identity)
    : session_(session), identity_(std::move(identity)) {}

BenchFronts::~BenchFronts() { Stop(); }

int BenchFronts::Clients() const {
    int n = 0;
    for (const auto& f : fronts_) n += f->Clients();
    return n;
}

std::vector<FrontStart> BenchFronts::Start(const FrontsChoice& choice) {
    Stop();
    access_ = std::make_unique<SessionBenchAccess>(session_, identity_.place);
    io_ = std::make_unique<IoThread>();
    measure::BenchSession& session = session_;
    // The name is computed on each call, so a later name change, or a serial learned once the
    // board connects, shows up. The chosen function's result wins when non-empty, and the result
    // always passes through SanitizeBenchName.
    std::function<std::string()> name = [&session, chosen = identity_.name] {
        const std::string given = chosen ? chosen() : std::string();
        return SanitizeBenchName(given.empty() ? session.Identity().serial : given);
    };
    RemoteContext context{*io_, *access_, lock_, choice.token, identity_.version, name};
    BenchExtras extras;
    extras.trends = [&session](const std::function<void(const measure::TrendHistory&, double)>& read) {
        const double now = session.Trends().Now();
        session.Trends().WithHistory([&](const measure::TrendHistory& history) {
            read(history, now);
            return 0;
        });
    };
    extras.recording = identity_.recording;
    // The count sums over fronts_, so it is meaningful only while this object holds the fronts.
    extras.clients = [this] { return Clients(); };

    std::vector<FrontStart> report;
    if (choice.scpi) fronts_.push_back(std::make_unique<ScpiFront>(context, *choice.scpi));
    if (choice.http) fronts_.push_back(std::make_unique<WebFront>(context, *choice.http, extras));
    if (choice.mqtt) {
        MqttFrontOptions m = *choice.mqtt;
        if (!m.name) m.name = name;
        std::string error;
        // An empty queue folder is filled from MqttQueueRoot. If that also fails, MQTT is reported
        // with the error and no MQTT front is created.
        if (m.queueRoot.empty()) {
            if (const auto root = MqttQueueRoot(&error)) m.queueRoot = *root;
        }
        if (m.queueRoot.empty()) report.push_back({"MQTT", "", error});
        else fronts_.push_back(std::make_unique<MqttFeedFront>(context, std::move(m), extras));
    }
    int running = 0;
    for (auto& front : fronts_) {
        std::string error;
        const bool ok = front->Start(&error);
        running += ok ? 1 : 0;
        report.push_back({front->Name(), ok ? front->Where() : std::string(), ok ? std::string() : error});
    }
    // A front that did not start holds nothing and counts no clients: it stays in the set until
    // Stop, which it takes as any other.
    if (running == 0) Stop();
    return report;
}

void BenchFronts::Stop() {
    for (auto& f : fronts_) f->Stop();
    if (io_) io_->Stop();
    fronts_.clear();
    io_.reset();
    access_.reset();
}

}  // namespace kelvara::remote
