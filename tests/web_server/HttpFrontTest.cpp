// The web front on a real loopback socket, run by its own I/O thread as in the program.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdlib>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "HttpClient.h"
#include "DiagCapture.h"
#include "Eventually.h"
#include "remote/HttpFront.h"

using namespace kelvara::remote;
using kelvara::test::HttpClient;
using kelvara::test::Eventually;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Status is called on the front's I/O thread while SetName runs on the test thread, so both take
// the mutex around name.
class FakeSource : public WebSource {
public:
    json Snapshot() override { return {{"THot", 1.0}}; }
    json Status() override {
        std::lock_guard lock(mutex);
        return {{"name", name}};
    }
    json Trend(int seconds) override { return {{"seconds", seconds}}; }
    nlohmann::ordered_json Results() override { return nlohmann::ordered_json::array(); }
    void SetName(std::string n) {
        std::lock_guard lock(mutex);
        name = std::move(n);
    }
    std::mutex mutex;
    std::string name = "bench";
};

class HttpFrontTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which tests read back through Port(). A 20 ms
    // status period makes a rename show up quickly. Listen must succeed before io.run starts on
    // the thread.
    void StartFront(HttpFrontOptions options = {}) {
        options.port = 0;
        // The default is replaced only when the caller left it as it was. A test that sets its own
        // timeout, such as 200 ms, keeps it, though asking for exactly the default value is not
        // possible.
        if (options.requestTimeout == HttpFrontOptions{}.requestTimeout) options.requestTimeout = 2000ms;
        options.statusPeriod = 20ms;
        front = std::make_unique<HttpFront>(io, source, options);
        std::string error;
        ASSERT_TRUE(front->Listen(&error)) << error;
        // Without the work guard, io.run() could return as soon as there was no pending work,
        // ending the I/O thread early.
        thread = std::thread([this] { io.run(); });
    }
    // Stop is posted onto the I/O thread that drives the front, and the wait is capped at 5 s.
    // Then the guard is released, the loop stopped and the thread joined. The front is destroyed
    // last, after no handler can run.
    void TearDown() override {
        if (front) {
            std::promise<void> stopped;
            boost::asio::post(io, [&] {
                front->Stop();
                stopped.set_value();
            });
            stopped.get_future().wait_for(5s);
        }
        work.reset();
        io.stop();
        if (thread.joinable()) thread.join();
        front.reset();
    }
    // Builds a connected line carrying only THot, so the tests can spot it in the stream.
    static SnapshotView Line(float tHot) {
        SnapshotView s;
        s.values.THot = tHot;
        s.connected = true;
        return s;
    }

    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    FakeSource source;
    std::unique_ptr<HttpFront> front;
    std::thread thread;
};

}  // namespace

TEST_F(HttpFrontTest, AnswersPipelinedRequestsOnOneConnection) {
    StartFront();
    HttpClient client(front->Port());
    ASSERT_TRUE(client.Connected());
    // Three requests are written in one send. They must be answered in order, and the last one's
    // "Connection: close" ends the connection.
    ASSERT_TRUE(client.Send("GET /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\nHEAD / HTTP/1.1\r\nHost: x\r\n\r\n"
                            "GET /api/v1/trend?seconds=5 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string status = client.ReadResponse();
    ASSERT_NE(status.find("HTTP/1.1 200 OK"), std::string::npos) << status;
    EXPECT_EQ(json::parse(status.substr(status.find("\r\n\r\n") + 4)), json({{"name", "bench"}}));
    // HEAD: the page's length, no body (the next answer follows at once)
    ASSERT_TRUE(client.ReadUntil("\r\n\r\n"));
    const std::string head = client.Received().substr(0, client.Received().find("\r\n\r\n") + 4);
    client.Received().erase(0, head.size());
    EXPECT_NE(head.find("text/html"), std::string::npos);
    const std::string trend = client.ReadResponse();
    EXPECT_NE(trend.find("{\"seconds\":5}"), std::string::npos) << trend;
    EXPECT_TRUE(client.ReadUntilClosed());
}

TEST_F(HttpFrontTest, StreamsEachLineAndStatusChanges) {
    StartFront();
    HttpClient client(front->Port());
    ASSERT_TRUE(client.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    // At once: the headers, the status and the current line.
    ASSERT_TRUE(client.ReadUntil("event: snapshot\ndata: {\"THot\":1.0}\n\n")) << client.Received();
    EXPECT_NE(client.Received().find("text/event-stream"), std::string::npos);
    EXPECT_NE(client.Received().find("event: status\ndata: {\"name\":\"bench\"}\n\n"), std::string::npos);
    // Cleared so that later searches cannot match the events that came first.
    client.Received().clear();

    // 85.25 is exact in a float (85 + 1/4), so the JSON text holds exactly "85.25".
    front->PushSnapshot(Line(85.25f));
    ASSERT_TRUE(client.ReadUntil("\"THot\":85.25")) << client.Received();
    // No push call follows the rename. The stream picks up the new status on its own, within the
    // 20 ms period.
    source.SetName("renamed");
    ASSERT_TRUE(client.ReadUntil("event: status\ndata: {\"name\":\"renamed\"}")) << client.Received();
}

TEST_F(HttpFrontTest, AStuckBrowserHoldsUpNobody) {
    StartFront();
    HttpClient stuck(front->Port());
    ASSERT_TRUE(stuck.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(stuck.ReadUntil("event: snapshot"));
    HttpClient reader(front->Port());
    ASSERT_TRUE(reader.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(reader.ReadUntil("event: snapshot"));
    reader.Received().clear();
    // The stuck one reads nothing from here on: many megabytes of lines are pushed past it.
    for (int i = 0; i < 20000; ++i) {
        SnapshotView s = Line(100.0f);
        // Each pushed line gets a different Time.
        s.values.Time = static_cast<std::uint32_t>(i);
        front->PushSnapshot(s);
    }
    // The reader must still get this last line, and a fresh connection is then served within 2 s.
    // A client that reads nothing delays no one.
    front->PushSnapshot(Line(123.5f));
    ASSERT_TRUE(reader.ReadUntil("\"THot\":123.5")) << reader.Received().substr(0, 300);
    HttpClient other(front->Port());
    ASSERT_TRUE(other.Send("GET /api/v1/status HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_NE(other.ReadResponse(2s).find("200 OK"), std::string::npos);
}

TEST_F(HttpFrontTest, RefusesHostileRequestsAndClosesSilentOnes) {
    HttpFrontOptions options;
    options.requestTimeout = 200ms;
    StartFront(options);
    HttpClient oversize(front->Port());
    // 10000 bytes of a header that never ends must bring 431 and then a close.
    ASSERT_TRUE(oversize.Send("GET / HTTP/1.1\r\nX: " + std::string(10000, 'a')));
    EXPECT_NE(oversize.ReadResponse().find("HTTP/1.1 431 "), std::string::npos);
    EXPECT_TRUE(oversize.ReadUntilClosed());

    HttpClient write(front->Port());
    ASSERT_TRUE(write.Send("POST /api/v1/status HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx"));
    EXPECT_NE(write.ReadResponse().find("HTTP/1.1 405 "), std::string::npos);

    // Half a request, then silence: closed once its time is up, not held for ever.
    HttpClient slow(front->Port());
    // The request stops mid-header, and the 200 ms timeout is well inside the 3 s the client
    // waits.
    ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\nHo"));
    EXPECT_TRUE(slow.ReadUntilClosed(3s));
    // Nothing is written before the close: a request cut short by the timeout gets no answer at
    // all.
    EXPECT_TRUE(slow.Received().empty());
}

TEST_F(HttpFrontTest, BoundsTheConnections) {
    HttpFrontOptions options;
    options.maxConnections = 2;
    StartFront(options);
    // Both open event streams stay open, so they hold both allowed connections.
    HttpClient a(front->Port()), b(front->Port());
    ASSERT_TRUE(a.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(b.Send("GET /api/v1/events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(a.ReadUntil("event: snapshot"));
    ASSERT_TRUE(b.ReadUntil("event: snapshot"));
    EXPECT_EQ(front->Connections(), 2);
    HttpClient c(front->Port());
    // c sends nothing: the 503 arrives as soon as it connects, followed by the close.
    EXPECT_NE(c.ReadResponse().find("HTTP/1.1 503 "), std::string::npos);
}

// A peer from another machine: KELVARA_TEST_REMOTE_HOST names an address of this process's own
// network namespace that is not the loopback.
class HttpFrontRemoteTest : public HttpFrontTest {
protected:
    // Without the variable the test is skipped, since no non-loopback peer address is known.
    void SetUp() override {
        const char* host = std::getenv("KELVARA_TEST_REMOTE_HOST");
        if (host == nullptr) GTEST_SKIP() << "runs inside the network namespace of the test HttpFrontFromAnotherMachine";
        remoteHost = host;
    }
    HttpFrontOptions Everywhere(bool withToken) {
        HttpFrontOptions options;
        options.address = "0.0.0.0";
        options.failedAuthDelay = 300ms;
        if (withToken) options.tokenValid = [](std::string_view token) { return token == "secret"; };
        return options;
    }
    std::string remoteHost;
    kelvara::test::DiagCapture diag;
};

// This has no closing blank line, so callers can add a Cookie header before the final "\r\n".
const std::string kSnapshot = "GET /api/v1/snapshot HTTP/1.1\r\nHost: x\r\n";

std::string TokenForm(const std::string& token) {
    const std::string body = "token=" + token;
    return "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(HttpFrontRemoteTest, NeedsTheTokenAndSlowsAndLogsAWrongOne) {
    StartFront(Everywhere(true));
    HttpClient without(front->Port(), remoteHost.c_str());
    ASSERT_TRUE(without.Send(kSnapshot + "\r\n"));
    EXPECT_NE(without.ReadResponse().find("HTTP/1.1 401 "), std::string::npos);
    HttpClient forged(front->Port(), remoteHost.c_str());
    ASSERT_TRUE(forged.Send(kSnapshot + "Cookie: kelvara_token=guess\r\n\r\n"));
    EXPECT_NE(forged.ReadResponse().find("HTTP/1.1 401 "), std::string::npos);

    HttpClient guess(front->Port(), remoteHost.c_str());
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(guess.Send(TokenForm("guess")));
    const std::string refused = guess.ReadResponse();
    EXPECT_NE(refused.find("HTTP/1.1 401 "), std::string::npos);
    EXPECT_EQ(refused.find("Set-Cookie"), std::string::npos);
    // The 20 ms margin allows for clock and scheduling granularity around the 300 ms delay.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms - 20ms);
    // The log entry may be written after the answer, so Eventually polls. The entry must carry the
    // peer's address.
    EXPECT_TRUE(Eventually([&] {
        for (const auto& m : diag.Messages())
            if (m.text.find("wrong token on the web page") != std::string::npos &&
                m.value.find(remoteHost) != std::string::npos)
                return true;
        return false;
    }));

    HttpClient right(front->Port(), remoteHost.c_str());
    ASSERT_TRUE(right.Send(TokenForm("secret")));
    const std::string accepted = right.ReadResponse();
    EXPECT_NE(accepted.find("HTTP/1.1 303 "), std::string::npos);
    EXPECT_NE(accepted.find("Set-Cookie: kelvara_token=secret;"), std::string::npos);
    HttpClient with(front->Port(), remoteHost.c_str());
    ASSERT_TRUE(with.Send(kSnapshot + "Cookie: kelvara_token=secret\r\n\r\n"));
    EXPECT_NE(with.ReadResponse().find("HTTP/1.1 200 "), std::string::npos);

    // The loopback of the same server needs none.
    HttpClient local(front->Port());
    ASSERT_TRUE(local.Send(kSnapshot + "\r\n"));
    EXPECT_NE(local.ReadResponse().find("HTTP/1.1 200 "), std::string::npos);
}

// With no token check, a non-loopback peer is closed without a single byte sent, while the
// loopback is still served as before.
TEST_F(HttpFrontRemoteTest, WithoutATokenOnlyTheLoopbackIsServed) {
    StartFront(Everywhere(false));
    HttpClient remote(front->Port(), remoteHost.c_str());
    remote.Send(kSnapshot + "\r\n");
    EXPECT_TRUE(remote.ReadUntilClosed(3s));
    EXPECT_TRUE(remote.Received().empty());
    HttpClient local(front->Port());
    ASSERT_TRUE(local.Send(kSnapshot + "\r\n"));
    EXPECT_NE(local.ReadResponse().find("HTTP/1.1 200 "), std::string::npos);
}

// Listen reports a bad address at once, with no I/O thread running, and the error text names the
// address.
TEST(HttpFrontListen, NamesTheAddressItCannotHave) {
    boost::asio::io_context io;
    // A source that returns empty JSON; it is never queried, since listening fails first.
    struct : WebSource {
        json Snapshot() override { return {}; }
        json Status() override { return {}; }
        json Trend(int) override { return {}; }
        nlohmann::ordered_json Results() override { return {}; }
    } source;
    HttpFrontOptions options;
    options.address = "not-an-address";
    HttpFront front(io, source, options);
    std::string error;
    EXPECT_FALSE(front.Listen(&error));
    EXPECT_NE(error.find("not-an-address"), std::string::npos);
}
