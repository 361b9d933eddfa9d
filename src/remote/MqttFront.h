#pragma once
// The MQTT publisher: the bench into the lab's broker under kelvara/<name>/. `status` is retained
// (online true while this program runs; the broker publishes the last will, online false, when it
// dies, and a clean stop publishes the same itself); `telemetry` carries each line (or one every
// interval) at QoS 0; `campaign` each change of a campaign's progress at QoS 1; `results` each
// run's results row at QoS 1, queued on disk first and removed only once the broker acknowledged
// it, so a broker away, or a restart of this program, loses none.
//
// libmosquitto's own thread keeps the connection (and reconnects); the formatting and the
// looking-for-changes run on the remote I/O context; the Read thread only hands the line on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "remote/MqttSettings.h"
#include "remote/ResultsQueue.h"
#include "remote/SnapshotJson.h"
#include "remote/WebRoutes.h"

struct mosquitto;

namespace kelvara::remote {

struct MqttFrontOptions {
    BrokerAddress broker;
    std::optional<BrokerCredentials> credentials;
    std::string caFile;                    // for mqtts
    // The topics' <name>; "" while it is not known yet (serve names a bench after its board's
    // serial number): the publisher connects once it is.
    std::function<std::string()> name;
    // Private and existing: <name>/ below it holds the results not yet acknowledged.
    std::filesystem::path queueRoot;
    double intervalSeconds = 0;            // 0: every line
    std::chrono::milliseconds statusPeriod{1000};
    std::chrono::milliseconds reconnectMax{10000};
    std::chrono::milliseconds shutdownWait{2000};  // for the broker to take the offline status
};

class MqttFront {
public:
    MqttFront(boost::asio::io_context& io, WebSource& source, MqttFrontOptions options);
    ~MqttFront();
    MqttFront(const MqttFront&) = delete;
    MqttFront& operator=(const MqttFront&) = delete;

    // Starts connecting once the name is known (a broker not there yet is tried again and
    // again). False with the reason for what cannot work at all (a queue folder missing).
    bool Start(std::string* error);
    // Publishes the offline status, waits up to shutdownWait for the broker to take it, and
    // disconnects. Call before the I/O context stops; any thread.
    void Stop();

    // Any thread: hands a line on (the newest replaces one not yet formatted).
    void PushSnapshot(const SnapshotView& snapshot);

    bool Connected() const { return connected_.load(); }
    // Results rows waiting on disk for the broker's acknowledgement.
    std::size_t QueuedResults() const;

private:
    static void OnConnect(mosquitto* m, void* self, int rc);
    static void OnDisconnect(mosquitto* m, void* self, int rc);
    static void OnPublish(mosquitto* m, void* self, int mid);

    void Tick();
    void CancelTimers();
    bool Connect(const std::string& name);
    void PublishTelemetry();
    void ArmTelemetry();
    void SendQueued();
    int Publish(const std::string& topic, const std::string& payload, int qos, bool retain, int* mid = nullptr);

    boost::asio::io_context& io_;
    WebSource& source_;
    MqttFrontOptions options_;
    MqttTopics topics_;
    mosquitto* client_ = nullptr;
    boost::asio::steady_timer tick_;
    boost::asio::steady_timer telemetryTimer_;
    std::atomic<bool> connected_{false};
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    // I/O thread only
    std::string lastStatus_, lastCampaign_;
    int resultsSeen_ = 0;
    bool resultsCounted_ = false;

    mutable std::mutex mutex_;  // the queue and what is in flight (I/O thread and libmosquitto's)
    std::optional<ResultsQueue> queue_;  // from the connect on
    std::map<int, std::uint64_t> inFlight_;  // message id -> queue entry
    std::condition_variable offlineTaken_;
    int offlineMid_ = -1;
    bool offlineAcked_ = false;

    std::mutex pendingMutex_;
    std::optional<SnapshotView> pending_;
    bool pendingPosted_ = false;
};

}  // namespace kelvara::remote
