/*
 * Serves SCPI over TCP with Boost.Asio. Impl owns the listening socket and the set of live
 * connections. Each Connection reads bytes, cuts them into lines, queues them and runs them one at
 * a time through its own ScpiSession, queuing the answers for writing. Start and Stop hand their
 * work to the remote I/O thread through RunAndWait. Other threads read only the client count, the
 * queued-line count and the listening text, through atomics and a mutex. A connection stops
 * reading while too many answer bytes are unsent.
 */
#include "remote/ScpiFront.h"

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <mutex>
#include <set>

#include "platform/DiagLog.h"
#include "remote/LineFramer.h"
#include "remote/ScpiSession.h"

namespace kelvara::remote {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

class Connection;

}  // namespace

// Shared so that the pending accept handler keeps it alive; each Connection also holds it.
struct ScpiFront::Impl : std::enable_shared_from_this<ScpiFront::Impl> {
    Impl(RemoteContext c, ListenAddress a) : context(std::move(c)), address(std::move(a)), acceptor(context.io.Context()) {}

    void Accept();
    void Closed(const std::shared_ptr<Connection>& connection);

    RemoteContext context;
    ListenAddress address;
    tcp::acceptor acceptor;
    std::set<std::shared_ptr<Connection>> connections;  // I/O thread only
    // Mirrors connections.size() for readers on other threads.
    std::atomic<int> clients{0};
    // Lines queued but not yet run, summed over all connections.
    std::atomic<std::size_t> waitingLines{0};
    mutable std::mutex whereMutex;
    std::string where;
    // Set once a refusal for too many clients is logged, so that a burst is logged once; the next
    // accepted connection clears it.
    bool refusedLogged = false;
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<ScpiFront::Impl> front, tcp::socket socket)
        : front_(std::move(front)), socket_(std::move(socket)), pause_(socket_.get_executor()) {}

    // A loopback peer's session is given an empty token string, any other peer the configured
    // token.
    void Start(std::string peer, bool loopback) {
        const RemoteContext& c = front_->context;
        ScpiClient client{c.lock.NewClientId(), std::move(peer), loopback ? std::string() : c.token};
        std::weak_ptr<Connection> self = weak_from_this();
        std::shared_ptr<asio::io_context> io = c.io.SharedContext();
        ScpiHooks hooks;
        hooks.answer = [this](std::string text) { Send(std::move(text)); };
        // Holds only a weak pointer and posts to the I/O thread, so a resume after the connection
        // has closed does nothing, and the drain runs on the I/O thread whichever thread calls
        // resume.
        hooks.resume = [self, io] {
            asio::post(*io, [self] {
                if (auto c = self.lock()) {
                    c->parked_ = false;
                    c->Drain();
                }
            });
        };
        hooks.post = [io](std::function<void()> task) { asio::post(*io, std::move(task)); };
        session_ = std::make_shared<ScpiSession>(c.bench, c.lock, std::move(client), c.version, std::move(hooks));
        Read();
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        pause_.cancel();
        // Lines this connection still had queued leave the shared count.
        front_->waitingLines -= waiting_.size();
        waiting_.clear();
        // The session goes now, not when the last handler lets go: its control lock is free at once.
        session_.reset();
    }

private:
    void Read() {
        // Read is called from both the read and the write completions; reading_ keeps at most one
        // read pending.
        if (closed_ || reading_) return;
        reading_ = true;
        socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
            self->reading_ = false;
            if (ec || self->closed_) return self->Drop();
            self->Received(std::string_view(self->buffer_.data(), n));
        });
    }

    void Received(std::string_view bytes) {
        framed_.clear();
        framer_.Feed(bytes, framed_);
        for (FramedLine& line : framed_) {
            // Past kMaxWaitingLines a line is discarded and the session is only told about it.
            if (waiting_.size() >= ScpiFront::kMaxWaitingLines) {
                session_->LineDropped();
                continue;
            }
            waiting_.push_back(std::move(line));
            ++front_->waitingLines;
            Drain();
            // Stops here if the connection was closed while the line ran.
            if (closed_) return;
        }
        // With more than kMaxUnsentBytes unsent, no new read starts; the write completion starts
        // one again once answers drain, so a client that sends without reading its answers is
        // slowed down.
        if (unsentBytes_ <= ScpiFront::kMaxUnsentBytes) Read();
    }

    // Runs queued lines in order until parked. WaitForCompletion parks until hooks.resume fires,
    // and Pause parks for step.pause on the timer; either way the same loop later continues from
    // the next line.
    void Drain() {
        while (!closed_ && !parked_ && !waiting_.empty()) {
            FramedLine line = std::move(waiting_.front());
            waiting_.pop_front();
            --front_->waitingLines;
            // A line the framer marked as overrun is not executed; the session reports it.
            if (line.overrun) {
                session_->LineOverrun();
                continue;
            }
            const ScpiSession::Step step = session_->Execute(line.text);
            if (step.flow == ScpiSession::Flow::WaitForCompletion) {
                parked_ = true;
            } else if (step.flow == ScpiSession::Flow::Pause) {
                parked_ = true;
                pause_.expires_after(step.pause);
                pause_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
                    // Close cancels the timer, so a closed connection sees an error here and stays
                    // parked.
                    if (ec || self->closed_) return;
                    self->parked_ = false;
                    self->Drain();
                });
            }
        }
    }

    void Send(std::string text) {
        if (closed_) return;
        text += '\n';
        unsentBytes_ += text.size();
        outbox_.push_back(std::move(text));
        // Only one async_write may be in flight on the socket, so a new answer waits in the outbox
        // while another is being written.
        if (!writing_) Write();
    }

    void Write() {
        writing_ = true;
        // The buffer points into outbox_.front(); deque push_back leaves references to existing
        // elements valid, so later Sends do not move it.
        asio::async_write(socket_, asio::buffer(outbox_.front()), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec || self->closed_) return self->Drop();
            self->unsentBytes_ -= self->outbox_.front().size();
            self->outbox_.pop_front();
            if (!self->outbox_.empty()) self->Write();
            // A client that had stopped reading its answers is read from again once they are out.
            if (self->unsentBytes_ <= ScpiFront::kMaxUnsentBytes) self->Read();
        });
    }

    // Closes first, which releases the session and the socket, then leaves the front's set.
    void Drop() {
        if (closed_) return;
        Close();
        front_->Closed(shared_from_this());
    }

    std::shared_ptr<ScpiFront::Impl> front_;
    tcp::socket socket_;
    asio::steady_timer pause_;
    std::shared_ptr<ScpiSession> session_;
    LineFramer framer_;
    std::vector<FramedLine> framed_;
    std::deque<FramedLine> waiting_;
    std::deque<std::string> outbox_;
    std::size_t unsentBytes_ = 0;
    std::array<char, 4096> buffer_{};
    bool reading_ = false, writing_ = false, parked_ = false, closed_ = false;
};

}  // namespace

void ScpiFront::Impl::Accept() {
    acceptor.async_accept([self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
        // Closing the acceptor ends the accept loop; any other error skips this socket and accepts
        // the next one.
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (!ec) {
            boost::system::error_code peerError;
            const tcp::endpoint peer = socket.remote_endpoint(peerError);
            const std::string peerAddress = peerError ? std::string("?") : peer.address().to_string();
            // A peer whose address cannot be read is shown as ? and is never treated as loopback.
            const bool loopback = !peerError && IsLoopbackPeer(peerAddress);
            const std::string who = peerError ? peerAddress : ListenAddressText(peerAddress, peer.port());
            // Without a token, only loopback clients are admitted.
            if (!loopback && self->context.token.empty()) {
                DiagLog::Send("remote: SCPI refused " + who + ": only the loopback is served");
                socket.close(peerError);
            } else if (self->connections.size() >= kMaxClients) {
                if (!self->refusedLogged) DiagLog::Send("remote: SCPI refused " + who + ": " + std::to_string(kMaxClients) + " clients already");
                self->refusedLogged = true;
                socket.close(peerError);
            } else {
                self->refusedLogged = false;
                // Turns off Nagle delay so that short answers go out at once.
                socket.set_option(tcp::no_delay(true), peerError);
                auto connection = std::make_shared<Connection>(self, std::move(socket));
                self->connections.insert(connection);
                self->clients.store(static_cast<int>(self->connections.size()));
                connection->Start(who, loopback);
            }
        }
        self->Accept();
    });
}

void ScpiFront::Impl::Closed(const std::shared_ptr<Connection>& connection) {
    connections.erase(connection);
    clients.store(static_cast<int>(connections.size()));
}

ScpiFront::ScpiFront(RemoteContext context, ListenAddress address)
    : impl_(std::make_shared<Impl>(std::move(context), std::move(address))) {}

ScpiFront::~ScpiFront() { Stop(); }

bool ScpiFront::Start(std::string* error) {
    // Shared with the task: should the I/O thread not answer in time, it may still run later.
    struct Result {
        bool ok = false;
        std::string error;
    };
    auto result = std::make_shared<Result>();
    const bool ran = impl_->context.io.RunAndWait([impl = impl_, result] {
        Impl& f = *impl;
        boost::system::error_code ec;
        // The host must be a literal IP address; names are not looked up.
        const auto ip = asio::ip::make_address(f.address.host, ec);
        if (ec) {
            result->error = "'" + f.address.host + "' is not an address";
            return;
        }
        const tcp::endpoint endpoint(ip, f.address.port);
        f.acceptor.open(endpoint.protocol(), ec);
        // reuse_address lets a restart bind the port while old connections still linger in
        // TIME_WAIT.
        if (!ec) f.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) f.acceptor.bind(endpoint, ec);
        if (!ec) f.acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            result->error = "cannot listen on " + ListenAddressText(f.address.host, f.address.port) + ": " + ec.message();
            boost::system::error_code ignored;
            f.acceptor.close(ignored);
            return;
        }
        const tcp::endpoint bound = f.acceptor.local_endpoint(ec);
        {
            std::lock_guard lock(f.whereMutex);
            // Shows the port actually bound, so port 0 reports the one the system chose; if the
            // bound port cannot be read, the configured port is shown.
            f.where = ListenAddressText(f.address.host, ec ? f.address.port : bound.port());
        }
        // The accept loop starts only once listening has succeeded.
        f.Accept();
        result->ok = true;
    });
    if (!ran) {
        *error = "the remote I/O thread does not answer";
        return false;
    }
    if (!result->ok) *error = result->error;
    return result->ok;
}

void ScpiFront::Stop() {
    // The acceptor closes first so that no new connection joins while the existing ones close;
    // whether the I/O thread answered is not checked.
    impl_->context.io.RunAndWait([impl = impl_] {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
        for (const auto& c : impl->connections) c->Close();
        impl->connections.clear();
        impl->clients.store(0);
    });
}

std::string ScpiFront::Where() const {
    // Where is written on the I/O thread in Start, hence the mutex.
    std::lock_guard lock(impl_->whereMutex);
    return impl_->where;
}

int ScpiFront::Clients() const { return impl_->clients.load(); }

std::size_t ScpiFront::WaitingLines() const { return impl_->waitingLines.load(); }

}  // namespace kelvara::remote
