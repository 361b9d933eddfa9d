#pragma once
// The read-only web front: the page, the JSON API and an event stream of server-sent events
// ("snapshot" for each line, "status" when it changes), served on an Asio I/O context whose one
// thread runs every connection. A slow or stuck browser never holds up the bench or the other
// clients: each stream keeps at most the newest snapshot and the newest status waiting, and a
// connection that sends no complete request in time is closed.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "remote/HttpRequest.h"
#include "remote/SnapshotJson.h"
#include "remote/WebRoutes.h"

namespace kelvara::remote {

struct HttpFrontOptions {
    std::string address = "127.0.0.1";
    int port = 8080;                       // 0: any free port (tests)
    // Peers on other machines must show a token this accepts; loopback peers need none. Without
    // it, a peer from another machine is disconnected at once.
    std::function<bool(std::string_view token)> tokenValid;
    std::size_t maxConnections = 64;
    std::chrono::milliseconds requestTimeout{10000};  // to send one whole request
    std::chrono::milliseconds idleTimeout{30000};     // a kept-alive connection with nothing asked
    std::chrono::milliseconds failedAuthDelay{1000};
    std::chrono::milliseconds statusPeriod{1000};      // how often the status is looked at
    HttpLimits limits;
};

class HttpFront {
public:
    HttpFront(boost::asio::io_context& io, WebSource& source, HttpFrontOptions options);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds and listens (on the caller's thread, before the I/O thread runs or on it). False with
    // the reason when the address cannot be had.
    bool Listen(std::string* error);
    int Port() const { return port_.load(); }
    // Closes the listener and every connection; on the I/O thread or before it runs.
    void Stop();

    // Any thread (the Read thread's line listener): hands the line to the streams. Cheap: the
    // newest line replaces one not yet sent, and the JSON is made once on the I/O thread.
    void PushSnapshot(const SnapshotView& snapshot);

    // Connections open now (page loads, API calls and streams).
    int Connections() const { return connections_.load(); }

    class Connection;

private:
    friend class Connection;
    void Accept();
    void StatusTick();
    void DeliverSnapshot();
    void Broadcast(const std::string& event, bool isStatus);

    boost::asio::io_context& io_;
    WebSource& source_;
    HttpFrontOptions options_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer statusTimer_;
    std::atomic<int> port_{0};
    std::atomic<int> connections_{0};
    std::set<std::shared_ptr<Connection>> streams_;  // I/O thread only
    std::set<std::weak_ptr<Connection>, std::owner_less<std::weak_ptr<Connection>>> open_;  // I/O thread only
    std::string lastStatus_;                          // I/O thread only
    bool stopped_ = false;                            // I/O thread only

    std::mutex pendingMutex_;
    SnapshotView pending_;
    bool pendingPosted_ = false;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace kelvara::remote
