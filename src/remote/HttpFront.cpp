/*
 * Serves HTTP on one Asio I/O context. Listen binds the acceptor and starts two loops: accepting
 * and a repeating status timer. Each accepted socket becomes a shared Connection that reads,
 * parses with ParseHttpRequest, answers through Route and writes, kept alive by the
 * shared_from_this copies its pending handlers capture. A response marked as an event stream moves
 * its connection into streams_; Broadcast then hands each changed status from StatusTick and each
 * snapshot posted by PushSnapshot to every stream. The shared alive_ flag, cleared in the
 * destructor, lets handlers that outlive the front return without touching it.
 */
#include "remote/HttpFront.h"

#include <array>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "platform/DiagLog.h"

namespace kelvara::remote {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

bool IsLoopback(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
    return a.is_loopback();
}

}  // namespace

// One accepted socket. It is owned by the shared_ptrs its pending handlers hold, and by streams_
// while it streams; open_ holds it only weakly so that Stop can reach it. Every member is touched
// only from handlers on the I/O thread.
class HttpFront::Connection : public std::enable_shared_from_this<Connection> {
public:
    // It is counted in connections_ from construction to destruction, lingering after a refusal
    // included, and that count is what Accept compares with maxConnections.
    Connection(HttpFront& front, tcp::socket socket)
        : front_(front), alive_(front.alive_), socket_(std::move(socket)), timer_(socket_.get_executor()) {
        ++front_.connections_;
    }
    // Once the front is destroyed, front_ refers to nothing; the copied alive_ flag is what tells
    // the two cases apart.
    ~Connection() {
        if (*alive_) --front_.connections_;
    }

    // A peer whose address cannot be read counts as remote. A remote peer is closed at once when
    // no tokenValid function was given. The request timer covers the whole first request, so a
    // peer sending too slowly is closed.
    void Start() {
        boost::system::error_code ec;
        const auto peer = socket_.remote_endpoint(ec);
        loopback_ = !ec && IsLoopback(peer.address());
        peerText_ = ec ? std::string("?") : peer.address().to_string();
        if (!loopback_ && !front_.options_.tokenValid) {
            Close();
            return;
        }
        Arm(front_.options_.requestTimeout);
        Read();
    }

    // Only the newest of each kind waits: a browser that cannot keep up sees fewer lines, never
    // a backlog, and memory stays bounded whatever it does.
    void SendEvent(const std::string& event, bool isStatus) {
        (isStatus ? pendingStatus_ : pendingSnapshot_) = event;
        // With a write in flight, its completion (AfterStreamWrite) calls Flush and picks up what
        // was just stored, so there is never more than one write on the socket.
        if (!writing_) Flush();
    }

    // Pending reads, writes and waits then complete with errors and release their shared_ptrs, and
    // the Connection is destroyed once none are left.
    void Close() {
        boost::system::error_code ec;
        timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

private:
    // expires_after cancels the earlier wait, whose handler then sees an error and does nothing,
    // so only the latest deadline can close the socket.
    void Arm(std::chrono::milliseconds timeout) {
        timer_.expires_after(timeout);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->Close();
        });
    }

    void Read() {
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
            self->OnRead(ec, n);
        });
    }

    // A read error covers both the peer closing and a Close from this side.
    void OnRead(const boost::system::error_code& ec, std::size_t n) {
        if (ec || !*alive_) {
            Gone();
            return;
        }
        if (stream_) {  // a stream's browser says nothing more; whatever it sends is dropped
            Read();
            return;
        }
        buffer_.append(chunk_.data(), n);
        Handle();
    }

    // Parses buffer_ from its start. It runs again after each answer, because the next pipelined
    // request may already be waiting. NeedMore reads further while the request timer keeps
    // running. Refused drops the buffer, and the connection ends whatever keep-alive says.
    // Complete removes only the bytes used.
    void Handle() {
        const HttpLimits& limits = front_.options_.limits;
        ParseResult parsed = ParseHttpRequest(buffer_, limits);
        if (parsed.state == ParseState::NeedMore) {
            Read();
            return;
        }
        if (parsed.state == ParseState::Refused) {
            buffer_.clear();
            refused_ = true;
            Write(ResponseText(RefusalResponse(parsed.status, parsed.reason), false, false), false);
            return;
        }
        buffer_.erase(0, parsed.consumed);
        const HttpRequest& request = parsed.request;
        // Tells Route whether the peer is remote and gives it the token check.
        WebAccess access{!loopback_, front_.options_.tokenValid};
        HttpResponse response = Route(request, front_.source_, access);
        const bool head = request.method == "HEAD";
        const bool keepAlive = request.KeepAlive();
        // An event stream gets headers only, and its connection stays open for events.
        if (response.eventStream) {
            StartStream(ResponseText(response, true, true));
            return;
        }
        std::string text = ResponseText(response, head, keepAlive);
        if (response.authFailed) {
            DiagLog::SendValue("remote: wrong token on the web page from", peerText_);
            // The answer comes late so that guessing the token is slow; the connection is held
            // meanwhile (one per guess).
            timer_.expires_after(front_.options_.failedAuthDelay);
            // The delayed answer is written with keep-alive off, so one wrong guess costs the peer
            // a whole connection.
            timer_.async_wait([self = shared_from_this(), text = std::move(text)](const boost::system::error_code& ec) {
                if (!ec) self->Write(text, false);
            });
            return;
        }
        Write(std::move(text), keepAlive);
    }

    // out_ is a member because the buffer must live until async_write finishes. After a refusal
    // the completion lingers; on an error, without keep-alive, or once the front is gone it
    // closes; otherwise it re-arms the idle timeout and parses again.
    void Write(std::string text, bool keepAlive) {
        out_ = std::move(text);
        writing_ = true;
        asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this(), keepAlive](const boost::system::error_code& ec, std::size_t) {
            self->writing_ = false;
            if (!ec && self->refused_) {
                self->Linger();
                return;
            }
            if (ec || !keepAlive || !*self->alive_) {
                self->Close();
                return;
            }
            self->Arm(self->front_.options_.idleTimeout);
            self->Handle();  // a pipelined request may wait in the buffer already
        });
    }

    // After a refusal the rest of what the peer sent is read and dropped for a moment before the
    // close: closing with unread bytes would reset the connection, and the peer might never see
    // why it was refused.
    void Linger() {
        // Sending FIN first lets the peer read the whole refusal. The 1000 ms timer bounds the
        // draining, and Discard runs until the peer closes or that timer closes the socket.
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        Arm(std::chrono::milliseconds(1000));
        Discard();
    }

    void Discard() {
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
            if (ec) {
                self->Close();
                return;
            }
            self->Discard();
        });
    }

    // Cancelling the timer means a stream never times out. The first status and snapshot are
    // queued before the header write starts, and its completion calls Flush, so they follow the
    // headers. The Read only serves to notice, through an error, that the browser has gone.
    void StartStream(std::string headers) {
        stream_ = true;
        timer_.cancel();
        buffer_.clear();
        front_.streams_.insert(shared_from_this());
        // The page shows something at once, before the next line or status change.
        pendingStatus_ = EventText("status", front_.source_.Status().dump());
        pendingSnapshot_ = EventText("snapshot", front_.source_.Snapshot().dump());
        out_ = std::move(headers);
        writing_ = true;
        asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
            self->AfterStreamWrite(ec);
        });
        Read();
    }

    // Status comes before snapshot, in one write. When nothing waits, writing_ stays false so the
    // next SendEvent starts a write itself.
    void Flush() {
        if (pendingStatus_.empty() && pendingSnapshot_.empty()) return;
        out_ = std::move(pendingStatus_);
        out_ += pendingSnapshot_;
        pendingStatus_.clear();
        pendingSnapshot_.clear();
        writing_ = true;
        asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
            self->AfterStreamWrite(ec);
        });
    }

    void AfterStreamWrite(const boost::system::error_code& ec) {
        writing_ = false;
        if (ec || !*alive_) {
            Gone();
            return;
        }
        Flush();
    }

    // Leaving streams_ drops the front's reference and stops broadcasts to it. This is skipped
    // when the front is gone, since streams_ then no longer exists.
    void Gone() {
        if (stream_ && *alive_) front_.streams_.erase(shared_from_this());
        Close();
    }

    HttpFront& front_;
    // A copy of the front's flag; false once HttpFront has been destroyed.
    std::shared_ptr<std::atomic<bool>> alive_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::array<char, 4096> chunk_{};
    std::string buffer_, out_;
    std::string pendingStatus_, pendingSnapshot_;
    bool writing_ = false;
    bool stream_ = false;
    // Once set, the next completed write lingers and closes instead of reading another request.
    bool refused_ = false;
    bool loopback_ = false;
    std::string peerText_;
};

HttpFront::HttpFront(asio::io_context& io, WebSource& source, HttpFrontOptions options)
    : io_(io), source_(source), options_(std::move(options)), acceptor_(io), statusTimer_(io) {}

// Handlers still queued on the context then return at once, because each holds its own copy of
// this flag.
HttpFront::~HttpFront() { *alive_ = false; }

// Each step runs only when the one before succeeded; on any failure the acceptor is closed again,
// so nothing listens. port_ comes from the bound endpoint, which gives the chosen port when port 0
// was asked for.
bool HttpFront::Listen(std::string* error) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(options_.address, ec);
    if (ec) {
        if (error) *error = "not an IP address: " + options_.address;
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(options_.port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        if (error) *error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " + ec.message();
        acceptor_.close(ec);
        return false;
    }
    port_ = acceptor_.local_endpoint(ec).port();
    Accept();
    statusTimer_.expires_after(options_.statusPeriod);
    statusTimer_.async_wait([this, alive = alive_](const boost::system::error_code& e) {
        if (!e && *alive) StatusTick();
    });
    return true;
}

// stopped_ keeps the accept handler from accepting again. Closing each connection aborts its
// operations, and clearing streams_ drops the front's own references, so each connection is
// destroyed as its handlers finish.
void HttpFront::Stop() {
    stopped_ = true;
    boost::system::error_code ec;
    acceptor_.close(ec);
    statusTimer_.cancel();
    for (const auto& weak : open_)
        if (auto c = weak.lock()) c->Close();
    open_.clear();
    streams_.clear();
}

void HttpFront::Accept() {
    acceptor_.async_accept([this, alive = alive_](const boost::system::error_code& ec, tcp::socket socket) {
        if (!*alive || stopped_) return;
        if (ec) {
            // operation_aborted comes from closing the acceptor and ends the loop; any other error
            // just tries again.
            if (ec != asio::error::operation_aborted) Accept();
            return;
        }
        // Forget the connections that have ended; what is left bounds how many are open.
        for (auto it = open_.begin(); it != open_.end();) it = it->expired() ? open_.erase(it) : std::next(it);
        // With maxConnections 64 and 64 alive, the 65th peer gets a 503 and is closed without
        // becoming a Connection. The text and socket sit in shared_ptrs because the write needs
        // them until it completes.
        if (connections_.load() >= static_cast<int>(options_.maxConnections)) {
            auto text = std::make_shared<std::string>(ResponseText(RefusalResponse(503, "too many connections"), false, false));
            auto s = std::make_shared<tcp::socket>(std::move(socket));
            asio::async_write(*s, asio::buffer(*text), [s, text](const boost::system::error_code&, std::size_t) {
                boost::system::error_code ignored;
                s->close(ignored);
            });
        } else {
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
            open_.insert(connection);
            connection->Start();
        }
        Accept();
    });
}

// The status is built only while a stream exists and is sent only when its JSON differs from the
// last one sent, so an unchanged status sends nothing each period. New streams get the current
// status from StartStream instead.
void HttpFront::StatusTick() {
    if (!streams_.empty()) {
        std::string status = source_.Status().dump();
        if (status != lastStatus_) {
            lastStatus_ = status;
            Broadcast(EventText("status", status), true);
        }
    }
    statusTimer_.expires_after(options_.statusPeriod);
    statusTimer_.async_wait([this, alive = alive_](const boost::system::error_code& e) {
        if (!e && *alive) StatusTick();
    });
}

// At most one delivery is posted at a time. If three lines arrive before the I/O thread runs it,
// that one delivery sends only the third.
void HttpFront::PushSnapshot(const SnapshotView& snapshot) {
    std::lock_guard lock(pendingMutex_);
    pending_ = snapshot;
    if (pendingPosted_) return;
    pendingPosted_ = true;
    asio::post(io_, [this, alive = alive_] {
        if (*alive) DeliverSnapshot();
    });
}

// Clearing pendingPosted_ under the lock lets the next push post again. The JSON is built outside
// the lock, once for all streams.
void HttpFront::DeliverSnapshot() {
    SnapshotView snapshot;
    {
        std::lock_guard lock(pendingMutex_);
        snapshot = pending_;
        pendingPosted_ = false;
    }
    if (streams_.empty() || stopped_) return;
    Broadcast(EventText("snapshot", SnapshotJson(snapshot).dump()), false);
}

void HttpFront::Broadcast(const std::string& event, bool isStatus) {
    for (const auto& c : streams_) c->SendEvent(event, isStatus);
}

}  // namespace kelvara::remote
