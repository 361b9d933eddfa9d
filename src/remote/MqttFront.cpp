/*
 * Publishes a bench's status, campaign, telemetry and results rows to an MQTT broker through
 * libmosquitto. Start posts the first Tick. Tick connects once a name is known; then, every
 * statusPeriod, it publishes a changed status or campaign, appends new results rows to the disk
 * queue and offers the pending ones. libmosquitto's thread calls OnConnect, OnDisconnect and
 * OnPublish, which share the queue, inFlight_ and the offline acknowledgement with the I/O thread
 * under mutex_. Each posted handler and timer captures alive_, which Stop clears first, so work
 * queued before a stop does nothing.
 */
#include "remote/MqttFront.h"

#include <mosquitto.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/DiagLog.h"
#include "platform/PrivateFolder.h"
#include "remote/StatusJson.h"  // the offline message

namespace kelvara::remote {

namespace asio = boost::asio;

namespace {

void InitLibrary() {
    // A function-local static runs mosquitto_lib_init once per process, however many fronts start,
    // and its initialisation is thread-safe.
    static const int once = [] { return mosquitto_lib_init(); }();
    (void)once;
}

}  // namespace

MqttFront::MqttFront(asio::io_context& io, WebSource& source, MqttFrontOptions options)
    : io_(io),
      source_(source),
      options_(std::move(options)),
      tick_(io),
      telemetryTimer_(io) {}

MqttFront::~MqttFront() {
    Stop();
    if (client_) mosquitto_destroy(client_);
}

bool MqttFront::Start(std::string* error) {
    InitLibrary();
    // Checked before anything is posted, so no Tick runs for a front that could not queue results.
    if (!std::filesystem::is_directory(options_.queueRoot)) {
        if (error) *error = "the results queue folder " + options_.queueRoot.string() + " is missing";
        return false;
    }
    if (options_.broker.tls && !options_.caFile.empty() && !std::filesystem::is_regular_file(options_.caFile)) {
        if (error) *error = "the CA file " + options_.caFile + " is missing";
        return false;
    }
    // Tick and the telemetry timer start on the I/O thread, which owns the timers; Start itself
    // may run on another thread.
    asio::post(io_, [this, alive = alive_] {
        if (*alive) Tick();
    });
    // With an interval, telemetry goes out on this timer; without one, PushSnapshot posts each
    // line.
    if (options_.intervalSeconds > 0) asio::post(io_, [this, alive = alive_] {
        if (*alive) ArmTelemetry();
    });
    return true;
}

bool MqttFront::Connect(const std::string& name) {
    const auto folder = options_.queueRoot / name;
    // On failure no client is made, client_ stays null, and Tick tries Connect again after
    // statusPeriod.
    if (std::string distrust = EnsurePrivateFolder(folder); !distrust.empty()) {
        DiagLog::SendValue("remote: the MQTT results queue folder " + folder.string(), distrust);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.emplace(folder);
    }
    topics_ = TopicsFor(name);
    const std::string clientId = "kelvara-" + name + "-" + std::to_string(::getpid());
    // The pid gives two processes with the same name distinct client ids; `this` is the userdata
    // the static callbacks cast back.
    client_ = mosquitto_new(clientId.c_str(), true, this);
    if (!client_) return false;
    const std::string offline = OfflineStatusJson().dump();
    // Retained at QoS 1 and set before connecting, so the broker can publish the offline status if
    // this process dies without disconnecting.
    mosquitto_will_set(client_, topics_.status.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true);
    if (options_.credentials)
        mosquitto_username_pw_set(client_, options_.credentials->username.c_str(), options_.credentials->password.c_str());
    if (options_.broker.tls) {
        const int rc = mosquitto_tls_set(client_, options_.caFile.empty() ? nullptr : options_.caFile.c_str(), nullptr,
                                         nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) DiagLog::SendValue("remote: MQTT TLS set-up", std::string(mosquitto_strerror(rc)));
    }
    mosquitto_connect_callback_set(client_, &MqttFront::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MqttFront::OnDisconnect);
    mosquitto_publish_callback_set(client_, &MqttFront::OnPublish);
    // Seconds, at least 1: 10000 ms gives 10 and 500 ms gives 1; the delay grows from 1 s up to
    // that bound.
    const auto maxDelay = static_cast<unsigned>(std::max<long long>(1, options_.reconnectMax.count() / 1000));
    mosquitto_reconnect_delay_set(client_, 1, maxDelay, true);
    // A broker that is not there yet is no failure: the client's loop keeps trying.
    const int rc = mosquitto_connect_async(client_, options_.broker.host.c_str(), options_.broker.port, 30);
    // An unreachable broker shows as an errno or no-connection result; those are expected, and the
    // loop keeps trying.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_NO_CONN)
        DiagLog::SendValue("remote: MQTT broker " + options_.broker.host, std::string(mosquitto_strerror(rc)));
    // From here libmosquitto's thread owns the socket and calls the three callbacks.
    if (const int lr = mosquitto_loop_start(client_); lr != MOSQ_ERR_SUCCESS) {
        DiagLog::SendValue("remote: MQTT client thread", std::string(mosquitto_strerror(lr)));
        return false;
    }
    return true;
}

void MqttFront::Stop() {
    // The exchange lets the body run only once, whether from the destructor or an explicit call;
    // without a client there is nothing to send or disconnect.
    if (!alive_->exchange(false) || !client_) return;
    CancelTimers();
    if (connected_) {
        // The same message as the last will, so a dashboard tells a clean stop from a crash only
        // by the log, and sees the bench offline either way.
        const std::string offline = OfflineStatusJson().dump();
        // The lock is held across the publish so OnPublish, which takes mutex_, cannot handle the
        // acknowledgement before offlineMid_ is set; wait_for releases it while waiting.
        std::unique_lock lock(mutex_);
        offlineAcked_ = false;
        int mid = 0;
        if (mosquitto_publish(client_, &mid, topics_.status.c_str(), static_cast<int>(offline.size()), offline.data(), 1,
                              true) == MOSQ_ERR_SUCCESS) {
            offlineMid_ = mid;
            offlineTaken_.wait_for(lock, options_.shutdownWait, [this] { return offlineAcked_; });
        }
    }
    mosquitto_disconnect(client_);
    // Not forced: this waits for the loop thread to finish after the disconnect.
    mosquitto_loop_stop(client_, false);
    connected_ = false;
}

void MqttFront::CancelTimers() {
    // The timers are the I/O thread's: cancelled from here they would race with a Tick that is
    // re-arming them. So the cancel runs there, and this waits for it, bounded.
    if (io_.get_executor().running_in_this_thread() || io_.stopped()) {
        tick_.cancel();
        telemetryTimer_.cancel();
        return;
    }
    // A request the I/O thread may find abandoned: after a timed-out wait this front may be gone.
    struct Request {
        std::mutex mutex;
        bool abandoned = false;
        std::promise<void> done;
    };
    // Shared by the handler and this wait, so the flag and the promise outlive whichever side
    // finishes last.
    auto request = std::make_shared<Request>();
    std::future<void> cancelled = request->done.get_future();
    asio::post(io_, [this, request] {
        std::lock_guard lock(request->mutex);
        if (request->abandoned) return;
        tick_.cancel();
        telemetryTimer_.cancel();
        request->done.set_value();
    });
    if (cancelled.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
    // Set under the handler's mutex: the handler has either finished cancelling already or will
    // see the flag and leave this front alone.
    std::lock_guard lock(request->mutex);
    request->abandoned = true;
    DiagLog::SendValue("remote: MQTT front", std::string("its I/O thread did not cancel the timers within 5 s"));
}

std::size_t MqttFront::QueuedResults() const {
    std::lock_guard lock(mutex_);
    return queue_ ? queue_->Pending().size() : 0;
}

// Called on libmosquitto's thread; rc is the broker's answer to the connect.
void MqttFront::OnConnect(mosquitto*, void* self, int rc) {
    auto* front = static_cast<MqttFront*>(self);
    if (rc != 0) {
        DiagLog::SendValue("remote: the MQTT broker refused the connection", std::string(mosquitto_connack_string(rc)));
        return;
    }
    front->connected_ = true;
    asio::post(front->io_, [front, alive = front->alive_] {
        if (!*alive) return;
        // A broker that restarted without persistence lost the retained status: send it again.
        front->lastStatus_.clear();
        front->lastCampaign_.clear();
        front->Tick();
    });
}

void MqttFront::OnDisconnect(mosquitto*, void* self, int) {
    auto* front = static_cast<MqttFront*>(self);
    front->connected_ = false;
    // What was in flight is sent again from the disk queue after the next connect; an
    // acknowledgement that still comes for an old message id is then ignored.
    std::lock_guard lock(front->mutex_);
    front->inFlight_.clear();
}

void MqttFront::OnPublish(mosquitto*, void* self, int mid) {
    auto* front = static_cast<MqttFront*>(self);
    std::lock_guard lock(front->mutex_);
    // offlineMid_ starts at -1, which no MQTT message id takes, so earlier acknowledgements never
    // wake Stop's wait.
    if (mid == front->offlineMid_) {
        front->offlineAcked_ = true;
        front->offlineTaken_.notify_all();
    }
    if (auto it = front->inFlight_.find(mid); it != front->inFlight_.end()) {
        // The row leaves the disk only on the broker's acknowledgement; until then it stays
        // pending and is offered again after a reconnect.
        front->queue_->Remove(it->second);
        front->inFlight_.erase(it);
    }
}

int MqttFront::Publish(const std::string& topic, const std::string& payload, int qos, bool retain, int* mid) {
    return mosquitto_publish(client_, mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
}

void MqttFront::Tick() {
    // Until a client exists, each tick tries to connect; an unknown name or a failed Connect
    // re-arms the timer and returns.
    if (!client_) {
        const std::string name = options_.name ? options_.name() : std::string();
        if (name.empty() || !Connect(name)) {
            tick_.expires_after(options_.statusPeriod);
            tick_.async_wait([this, alive = alive_](const boost::system::error_code& ec) {
                if (!ec && *alive) Tick();
            });
            return;
        }
    }
    const nlohmann::json status = source_.Status();
    // the status as the page reads it, with online true: this program is running
    if (connected_) {
        const std::string text = status.dump();
        // lastStatus_ changes only when the publish was accepted, so a refused one is tried again
        // next tick; an unchanged status is not sent again.
        if (text != lastStatus_ && Publish(topics_.status, text, 1, true) == MOSQ_ERR_SUCCESS) lastStatus_ = text;
        // A status without a campaign publishes "{}".
        const std::string campaign = status.value("campaign", nlohmann::json::object()).dump();
        if (campaign != lastCampaign_ && Publish(topics_.campaign, campaign, 1, false) == MOSQ_ERR_SUCCESS)
            lastCampaign_ = campaign;
    }
    // Each new results row goes to disk before it is offered to the broker.
    const nlohmann::ordered_json rows = source_.Results();
    // resultsSeen_ counts rows already queued in this run and starts at 0, so the first tick
    // queues every row the source returns.
    if (rows.is_array() && static_cast<int>(rows.size()) > resultsSeen_) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = static_cast<std::size_t>(resultsSeen_); i < rows.size(); ++i)
            if (!queue_->Add(rows[i].dump())) DiagLog::SendValue("remote: a results row could not be queued for MQTT", queue_->Error());
        resultsSeen_ = static_cast<int>(rows.size());
    }
    SendQueued();
    tick_.expires_after(options_.statusPeriod);
    tick_.async_wait([this, alive = alive_](const boost::system::error_code& ec) {
        if (!ec && *alive) Tick();
    });
}

void MqttFront::SendQueued() {
    if (!connected_) return;
    std::lock_guard lock(mutex_);
    for (const ResultsQueue::Entry& entry : queue_->Pending()) {
        bool sent = false;
        // Entries already in flight are skipped so that one row is not published twice before its
        // acknowledgement.
        for (const auto& [mid, id] : inFlight_) sent = sent || id == entry.id;
        if (sent) continue;
        int mid = 0;
        // After the first refused publish, the remaining entries wait for the next tick.
        if (Publish(topics_.results, entry.payload, 1, false, &mid) != MOSQ_ERR_SUCCESS) break;
        // OnPublish looks up this message id to remove the entry from disk.
        inFlight_[mid] = entry.id;
    }
}

void MqttFront::PushSnapshot(const SnapshotView& snapshot) {
    std::lock_guard lock(pendingMutex_);
    // Only the newest snapshot is kept: lines that arrive before the posted handler runs replace
    // each other.
    pending_ = snapshot;
    // With an interval the timer picks up pending_; without one, at most one handler is posted at
    // a time.
    if (pendingPosted_ || options_.intervalSeconds > 0) return;
    pendingPosted_ = true;
    asio::post(io_, [this, alive = alive_] {
        if (*alive) PublishTelemetry();
    });
}

void MqttFront::ArmTelemetry() {
    // For example, 0.5 becomes 500 ms; the timer is re-armed after each publish, so each period
    // counts from the handler's run.
    telemetryTimer_.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(options_.intervalSeconds)));
    telemetryTimer_.async_wait([this, alive = alive_](const boost::system::error_code& ec) {
        if (ec || !*alive) return;
        PublishTelemetry();
        ArmTelemetry();
    });
}

void MqttFront::PublishTelemetry() {
    std::optional<SnapshotView> snapshot;
    {
        std::lock_guard lock(pendingMutex_);
        // The swap empties pending_, so one snapshot goes out once, and clearing pendingPosted_
        // lets the next line post again.
        snapshot.swap(pending_);
        pendingPosted_ = false;
    }
    // While disconnected the snapshot is dropped, not kept; telemetry is QoS 0.
    if (!snapshot || !connected_) return;
    Publish(topics_.telemetry, SnapshotJson(*snapshot).dump(), 0, false);
}

}  // namespace kelvara::remote
