// The SCPI front on real sockets against a scripted bench: clients are kept apart, an overlong
// line is thrown away whole, a flood is cut at 100 waiting lines, a client that does not read is
// not read from, a client that vanishes frees the lock, and a peer from another machine must
// give the token (that case runs in a network namespace of its own, see CMakeLists.txt).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support/DiagCapture.h"
#include "../support/Eventually.h"
#include "../support/FakeBenchAccess.h"
#include "ScpiClient.h"
#include "remote/ScpiFront.h"
#include "remote/ScpiSession.h"

namespace kelvara::remote {
namespace {

using namespace std::chrono_literals;
using test::Eventually;
using test::FakeBenchAccess;
using test::ScpiTestClient;

class ScpiFrontTest : public ::testing::Test {
protected:
    // Listens on `host` at a port the system chooses; `token` non-empty admits other machines.
    void Serve(const std::string& host = "127.0.0.1", const std::string& token = {}) {
        TelemetrySnapshot v;
        v.THot = 80.5f;
        bench.SetReading(v);
        std::string error;
        const auto address = ParseListenAddress(host + ":0", &error);
        ASSERT_TRUE(address) << error;
        front = std::make_unique<ScpiFront>(RemoteContext{io, bench, lock, token, "0.1.0", [] { return std::string("bench"); }}, *address);
        ASSERT_TRUE(front->Start(&error)) << error;
        port = std::stoi(front->Where().substr(front->Where().rfind(':') + 1));
    }
    void TearDown() override {
        if (front) front->Stop();
    }
    std::unique_ptr<ScpiTestClient> Client(const std::string& host = "127.0.0.1", int buffer = 0) {
        auto c = std::make_unique<ScpiTestClient>();
        EXPECT_TRUE(c->Connect(host, port, buffer));
        return c;
    }

    test::DiagCapture diag;
    FakeBenchAccess bench;
    ControlLock lock;
    IoThread io;
    std::unique_ptr<ScpiFront> front;
    int port = 0;
};

TEST_F(ScpiFrontTest, AnswersEachClientOnItsOwnConnection) {
    Serve();
    auto a = Client(), b = Client();
    ASSERT_TRUE(a->Send("FOO\n"));  // a's error stays a's
    EXPECT_EQ(b->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    EXPECT_EQ(a->Ask("MEAS:TEMP? HOT"), "80.5");
    EXPECT_EQ(b->Ask("SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(a->Ask("SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_TRUE(Eventually([&] { return front->Clients() == 2; }));
}

TEST_F(ScpiFrontTest, AnOverlongLineIsDiscardedWholeNeverRunInPart) {
    Serve();
    auto c = Client();
    // Cut at 1 KiB, the tail would be a complete command of its own.
    ASSERT_TRUE(c->Send(std::string(1100, ' ') + "LOAD:OFF\n"));
    EXPECT_EQ(c->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    EXPECT_EQ(c->Ask("SYST:ERR?"), "-363,\"Input buffer overrun\"");
    EXPECT_TRUE(bench.Sent().empty());
    EXPECT_EQ(lock.Current(), ControlLock::kFree);
}

TEST_F(ScpiFrontTest, AFloodIsCutAtOneHundredWaitingLinesAndOthersGoOn) {
    Serve();
    bench.HoldCompletions(true);
    auto flood = Client(), other = Client();
    std::string lines = "LOAD:LEV 1\n*OPC?\n";
    for (int i = 0; i < 150; ++i) lines += "*IDN?\n";
    ASSERT_TRUE(flood->Send(lines));
    ASSERT_TRUE(Eventually([&] { return front->WaitingLines() == ScpiFront::kMaxWaitingLines; }, 10s))
        << front->WaitingLines() << " lines waiting";
    EXPECT_EQ(other->Ask("MEAS:TEMP? HOT"), "80.5");

    ASSERT_TRUE(bench.CompleteOne(true));
    EXPECT_EQ(flood->ReadLine(), "1");
    for (std::size_t i = 0; i < ScpiFront::kMaxWaitingLines; ++i) ASSERT_EQ(flood->ReadLine(), "Kelvara,KM7240,SIM00001,0.1.0") << i;
    EXPECT_EQ(flood->Ask("SYST:ERR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(front->WaitingLines(), 0u);
}

TEST_F(ScpiFrontTest, AClientThatDoesNotReadIsNotReadFromAndOthersGoOn) {
    Serve();
    auto slow = Client("127.0.0.1", 4096), other = Client();
    ASSERT_GE(::fcntl(slow->Fd(), F_SETFL, O_NONBLOCK), 0);
    // Each query asks for about twenty times its size; the server must stop taking queries
    // long before this much has been sent.
    const std::string queries = [] {
        std::string q;
        for (int i = 0; i < 1000; ++i) q += "MEAS:ALL?\n";
        return q;
    }();
    std::size_t sent = 0;
    const std::size_t limit = 64u << 20;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool blocked = false;
    while (sent < limit && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::send(slow->Fd(), queries.data(), queries.size(), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // The socket is full: give the server a moment to take more if it still reads.
        pollfd p{slow->Fd(), POLLOUT, 0};
        if (::poll(&p, 1, 500) == 0) {
            blocked = true;
            break;
        }
    }
    EXPECT_TRUE(blocked) << sent << " bytes of queries taken";
    EXPECT_EQ(other->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    slow->Close();
    EXPECT_TRUE(Eventually([&] { return front->Clients() == 1; }, 10s));
    EXPECT_EQ(other->Ask("MEAS:TEMP? HOT"), "80.5");
}

TEST_F(ScpiFrontTest, AClientThatVanishesHoldingTheLockFreesItAtOnce) {
    Serve();
    auto holder = Client(), next = Client();
    EXPECT_EQ(holder->Ask("SYST:LOCK:REQ?"), "1");
    EXPECT_EQ(next->Ask("SYST:LOCK:REQ?"), "0");
    holder->Close();
    ASSERT_TRUE(Eventually([&] { return lock.Current() == ControlLock::kFree; }, 10s));
    EXPECT_EQ(next->Ask("SYST:LOCK:REQ?"), "1");
    ASSERT_TRUE(next->Send("LOAD:OFF\n"));
    EXPECT_EQ(next->Ask("*OPC?"), "1");
    EXPECT_EQ(bench.Sent(), std::vector<std::string>{"06 0 2 20 00"});
}

TEST_F(ScpiFrontTest, StopClosesEveryClientAndTheListener) {
    Serve();
    auto c = Client();
    EXPECT_EQ(c->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    front->Stop();
    EXPECT_TRUE(c->ClosedByServer(10s));
    ScpiTestClient late;
    EXPECT_FALSE(late.Connect("127.0.0.1", port));
}

// A peer from another machine: KELVARA_TEST_REMOTE_HOST names an address of this process's own
// network namespace that is not the loopback.
class ScpiFrontRemoteTest : public ScpiFrontTest {
protected:
    void SetUp() override {
        const char* host = std::getenv("KELVARA_TEST_REMOTE_HOST");
        if (host == nullptr) GTEST_SKIP() << "runs inside the network namespace of the test ScpiFrontFromAnotherMachine";
        remoteHost = host;
    }
    std::string remoteHost;
};

TEST_F(ScpiFrontRemoteTest, MustGiveTheTokenBeforeAnythingButIdn) {
    const std::string token(64, 'c');
    Serve("0.0.0.0", token);
    auto c = Client(remoteHost);
    ASSERT_TRUE(c->Send("MEAS:TEMP? HOT\nLOAD:OFF\nSYST:LOCK:REQ?\n"));
    EXPECT_EQ(c->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");  // the first answer: the others gave none
    EXPECT_TRUE(bench.Sent().empty());
    EXPECT_EQ(lock.Current(), ControlLock::kFree);

    // A wrong token holds the client back, and is logged with who sent it.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(c->Send("SYST:AUTH '" + std::string(64, 'd') + "'\n"));
    EXPECT_EQ(c->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
    EXPECT_GE(std::chrono::steady_clock::now() - before, ScpiSession::kAuthPause - 50ms);
    EXPECT_TRUE(Eventually([&] {
        for (const auto& m : diag.Messages())
            if (m.text.find("wrong token from " + remoteHost) != std::string::npos) return true;
        return false;
    }));

    ASSERT_TRUE(c->Send("SYST:AUTH '" + token + "'\n"));
    EXPECT_EQ(c->Ask("MEAS:TEMP? HOT"), "80.5");
    EXPECT_EQ(c->Ask("SYST:ERR?").value_or("").rfind("-203,", 0), 0u);  // the first refusal, still queued

    // Loopback clients of the same server need no token.
    auto local = Client("127.0.0.1");
    EXPECT_EQ(local->Ask("MEAS:TEMP? HOT"), "80.5");
}

TEST_F(ScpiFrontRemoteTest, WithoutATokenOnlyTheLoopbackIsServed) {
    Serve("0.0.0.0", "");
    auto c = Client(remoteHost);
    EXPECT_TRUE(c->ClosedByServer(10s));
    auto local = Client("127.0.0.1");
    EXPECT_EQ(local->Ask("*IDN?"), "Kelvara,KM7240,SIM00001,0.1.0");
}

}  // namespace
}  // namespace kelvara::remote
