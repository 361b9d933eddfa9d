// MEASure:ALL? round trip over loopback TCP, p50/p99/max, through the SCPI front as built
// (Boost.Asio on its I/O thread) and through a plain poll(2) loop serving the same sessions, the
// alternative weighed when the library was chosen. Both run in this process, alternately, so a
// busy machine weighs on both alike.
//   bench_remote_round_trip [queries per round, default 5000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote/LineFramer.h"
#include "remote/ScpiFront.h"
#include "remote/ScpiSession.h"

namespace {

using namespace kelvara;
using namespace kelvara::remote;
using Clock = std::chrono::steady_clock;

// A bench that always has a board and a full reading.
class StaticBench final : public BenchAccess {
public:
    // Fills one reading at construction; Reading() returns it by value, so every MEASure:ALL?
    // answer carries the same values and both servers send replies of the same length.
    StaticBench() {
        reading_.connected = true;
        reading_.captured = std::chrono::system_clock::now();
        TelemetrySnapshot& v = reading_.values;
        v.Time = 123456789;
        v.THot = 99.8731f, v.TCold = 20.0412f, v.QHot = 31.2519f, v.QCold = 26.0177f;
        v.UGen = 1.83421f, v.ULoad = 1.7992f, v.IGen = 0.61234f, v.ILoad = 0.6087f, v.UInput = 24.012f;
        v.TSetPointHot = 100, v.TSetPointCold = 20, v.PidStatusHot = 1, v.PidStatusCold = 1;
        v.TelemetryMask = 0x87FF, v.DeviceStatus = 5, v.EfficiencyGen = 3.6f, v.PowerGen = 1.1232f;
    }
    BenchReading Reading() const override { return reading_; }
    std::string Serial() const override { return "SIM00001"; }
    std::optional<measure::SetpointLimits> Limits() const override { return measure::SetpointLimits{0, 200, 0, 100}; }
    bool PcMode() const override { return true; }
    // Completes every submitted command at once with success, so no session ever waits on a board.
    void Submit(std::vector<std::string>, Completion done) override { done(true); }
    bool StartSweep(const SweepRequest&, std::string*) override { return false; }
    RunProgress SweepState() const override { return {}; }
    void AbortSweep() override {}
    std::optional<std::string> SweepResultRow() const override { return std::nullopt; }
    std::vector<std::string> ResultRows() const override { return {}; }
    bool StartCampaign(const measure::CampaignPlan&, std::string*) override { return false; }
    RunProgress CampaignState() const override { return {}; }
    void AbortCampaign() override {}
    std::unique_ptr<Subscription> SubscribeLines(LineListener) override { return std::make_unique<Subscription>(); }

private:
    BenchReading reading_;
};

// The alternative: one thread in poll(2) over the listener and its clients, the same framing and
// sessions.
class PollServer {
public:
    // Binds to loopback port 0 so the kernel picks a free port, which getsockname reads back into
    // port_; the thread starts last because Run reads listener_ and wake_.
    PollServer(BenchAccess& bench, ControlLock& lock) : bench_(bench), lock_(lock) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The wake-up channel: the destructor writes to it so that poll returns and Run leaves its
        // loop.
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }
    // Wakes and joins the thread before closing any socket, so Run never polls or reads a
    // descriptor that is already closed.
    ~PollServer() {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        for (auto& [fd, c] : clients_) ::close(fd);
        ::close(listener_);
        ::close(wake_);
    }
    int Port() const { return port_; }

private:
    // One connection: the framer collects received bytes into lines, the session executes them,
    // and out holds answer bytes not yet sent.
    struct Client {
        LineFramer framer;
        std::shared_ptr<ScpiSession> session;
        std::string out;
    };

    // The pollfd list is rebuilt on each pass: slot 0 is the wake fd, slot 1 the listener, then
    // one slot per client.
    void Run() {
        for (;;) {
            std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
            // POLLOUT is asked for only while answers are pending; a writable socket is almost
            // always ready, so asking for it every time would make poll return at once and spin.
            for (auto& [fd, c] : clients_) fds.push_back({fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
            ::poll(fds.data(), fds.size(), -1);
            // Any event on the wake fd ends the loop; clients still pending are closed by the
            // destructor.
            if (fds[0].revents) return;
            if (fds[1].revents) Accept();
            // Serve may erase a client from clients_, but fds is a separate list, so the loop goes
            // on safely; a client accepted in this pass is polled only from the next pass.
            for (std::size_t i = 2; i < fds.size(); ++i) Serve(fds[i]);
        }
    }
    void Accept() {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The answer hook holds a raw pointer to this Client, which stays valid as long as the
        // unique_ptr in clients_ owns it.
        auto c = std::make_unique<Client>();
        Client* raw = c.get();
        ScpiHooks hooks;
        hooks.answer = [raw](std::string a) { raw->out += a + "\n"; };
        hooks.resume = [] {};
        // Posted tasks run at once on the poll thread, so a session never defers work to another
        // thread.
        hooks.post = [](std::function<void()> task) { task(); };
        c->session = std::make_shared<ScpiSession>(bench_, lock_, ScpiClient{lock_.NewClientId(), "bench", {}}, "0", std::move(hooks));
        clients_[fd] = std::move(c);
    }
    void Serve(const pollfd& p) {
        auto it = clients_.find(p.fd);
        if (it == clients_.end()) return;
        Client& c = *it->second;
        if (p.revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
            // Zero bytes means the peer closed and a negative count means an error; either way the
            // client is dropped.
            if (n <= 0) {
                ::close(p.fd);
                clients_.erase(it);
                return;
            }
            std::vector<FramedLine> lines;
            // Answers that Execute produces reach c.out through the answer hook and are sent just
            // below, in the same pass.
            c.framer.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), lines);
            for (auto& l : lines) c.session->Execute(l.text);
        }
        if (!c.out.empty()) {
            // MSG_DONTWAIT keeps a full socket buffer from blocking the loop: any unsent tail
            // stays in out, and the next pass asks for POLLOUT. MSG_NOSIGNAL stops a closed peer
            // from raising SIGPIPE.
            const ssize_t n = ::send(p.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
        }
    }

    BenchAccess& bench_;
    ControlLock& lock_;
    int listener_ = -1, wake_ = -1, port_ = 0;
    std::map<int, std::unique_ptr<Client>> clients_;
    std::thread thread_;
};

// Round trips of `count` MEASure:ALL? queries, one after another, in microseconds.
std::vector<double> RoundTrips(int port, int count) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect ends the whole process, since no figures can follow from it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<double> micros;
    std::string kept;
    const std::string query = "MEASure:ALL?\n";
    // Each round trip is timed from just before the send until a whole answer line has arrived;
    // kept keeps any bytes after that newline for the next query.
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        (void)!::send(fd, query.data(), query.size(), MSG_NOSIGNAL);
        while (kept.find('\n') == std::string::npos) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) std::exit(1);
            kept.append(buffer, static_cast<std::size_t>(n));
        }
        kept.erase(0, kept.find('\n') + 1);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
    return micros;
}

// Nearest rank by index on a sorted copy: with 5000 samples, p 0.99 picks index 4949, 0.5 picks
// index 2499 and 1.0 the maximum.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    // Each round runs count / 4 queries per server, so 5000 gives 1250 a round, and any remainder
    // of the division is dropped.
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    StaticBench bench;
    ControlLock lock;
    IoThread io;
    std::string error;
    // Port 0 lets the system pick a port; Where() reports the address, and the text after its last
    // colon is the port.
    ScpiFront asio(RemoteContext{io, bench, lock, {}, "0", [] { return std::string("bench"); }},
                   ListenAddress{"127.0.0.1", 0, true});
    if (!asio.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int asioPort = std::stoi(asio.Where().substr(asio.Where().rfind(':') + 1));
    // Both servers share the same bench and control lock, so only their I/O loops differ.
    PollServer poll(bench, lock);

    std::vector<double> asioAll, pollAll;
    // Warm-up trips are thrown away, so the first connections and cold caches do not weigh on
    // either figure.
    RoundTrips(asioPort, 200);  // warm-up
    RoundTrips(poll.Port(), 200);
    // The two servers take turns round by round, so a load that changes during the run falls on
    // both alike.
    for (int round = 0; round < 4; ++round) {
        auto a = RoundTrips(asioPort, count / 4);
        auto p = RoundTrips(poll.Port(), count / 4);
        asioAll.insert(asioAll.end(), a.begin(), a.end());
        pollAll.insert(pollAll.end(), p.begin(), p.end());
    }
    std::printf("MEASure:ALL? round trip over loopback, %zu queries each (microseconds)\n", asioAll.size());
    std::printf("  Boost.Asio front : p50 %7.1f  p99 %7.1f  max %8.1f\n", Percentile(asioAll, 0.5),
                Percentile(asioAll, 0.99), Percentile(asioAll, 1.0));
    std::printf("  poll(2) loop     : p50 %7.1f  p99 %7.1f  max %8.1f\n", Percentile(pollAll, 0.5),
                Percentile(pollAll, 0.99), Percentile(pollAll, 1.0));
    // Only the Asio front needs an explicit stop; the poll server stops in its destructor at the
    // end of main.
    asio.Stop();
    return 0;
}
