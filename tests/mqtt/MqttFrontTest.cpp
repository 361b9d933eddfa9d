// The MQTT publisher against a real broker: the retained status and its offline twin, telemetry,
// and results that survive a broker restart and a restart of the publisher.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "Eventually.h"
#include "MosquittoBroker.h"
#include "RowsSource.h"
#include "Subscriber.h"
#include "TempDir.h"
#include "remote/MqttFront.h"
#include "remote/StatusJson.h"

using namespace kelvara::remote;
using namespace kelvara::test;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {


// True only if every listed step has at least one message on the results topic carrying it; order
// and repeats do not matter.
bool HasSteps(const std::vector<MqttMessage>& messages, std::initializer_list<int> steps) {
    for (int step : steps) {
        bool found = false;
        for (const auto& m : messages)
            if (m.topic == "kelvara/bench/results" && json::parse(m.payload)["step"] == step) found = true;
        if (!found) return false;
    }
    return true;
}

// Payloads are compared as parsed JSON, so key order and spacing in the text do not matter.
bool HasPayload(const std::vector<MqttMessage>& messages, const std::string& topic, const json& payload) {
    for (const auto& m : messages)
        if (m.topic == topic && json::parse(m.payload) == payload) return true;
    return false;
}

// Each test gets its own temporary folder, a broker configured on a free port but not yet started,
// and an io_context run on its own thread.
class MqttFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the build found no broker program, and the test stops here.
        ASSERT_STRNE(MOSQUITTO_BROKER, "") << "mosquitto is not installed: run scripts/setup";
        std::filesystem::create_directory(dir.path() / "broker");
        std::filesystem::create_directory(dir.path() / "queue");
        broker = std::make_unique<MosquittoBroker>(dir.path() / "broker", FreeLoopbackPort());
        // The work guard keeps io.run from returning while nothing is queued, so the thread lives
        // until TearDown.
        thread = std::thread([this] { io.run(); });
    }
    void TearDown() override {
        // The front goes first while the I/O thread still runs; then the guard is released and the
        // loop stopped so the join can end.
        front.reset();
        work.reset();
        io.stop();
        if (thread.joinable()) thread.join();
    }
    std::unique_ptr<MqttFront> MakeFront(RowsSource& source) {
        // Status every 50 ms makes status messages arrive quickly, and reconnect attempts are
        // capped at 1000 ms so a restarted broker is found within the tests' waits.
        MqttFrontOptions options;
        options.broker = {false, "127.0.0.1", broker->Port()};
        options.name = [] { return std::string("bench"); };
        options.queueRoot = dir.path() / "queue";
        options.statusPeriod = 50ms;
        options.reconnectMax = 1000ms;
        auto f = std::make_unique<MqttFront>(io, source, options);
        std::string error;
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(f->Start(&error)) << error;
        return f;
    }
    // Stops the front on the I/O thread, as serve does.
    void StopFront() {
        std::promise<void> done;
        boost::asio::post(io, [&] {
            front->Stop();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    }

    // Declared before the broker, so the broker's destructor stops it before its folder is
    // removed.
    TempDir dir;
    std::unique_ptr<MosquittoBroker> broker;
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    RowsSource source;
    std::unique_ptr<MqttFront> front;
};

}  // namespace

TEST_F(MqttFrontTest, StatusOnlineWhileRunningOfflineAfterACleanStop) {
    ASSERT_TRUE(broker->Start());
    front = MakeFront(source);
    Subscriber watcher("watcher", broker->Port(), "kelvara/bench/#");
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) {
        for (const auto& x : m)
            if (x.topic == "kelvara/bench/status" && json::parse(x.payload)["online"] == true) return true;
        return false;
    })) << "no status with online true";

    // The running state appears on the campaign topic as the text RUNNING.
    source.SetCampaignState(kRunRunning);
    EXPECT_TRUE(watcher.WaitFor([](const auto& m) {
        for (const auto& x : m)
            if (x.topic == "kelvara/bench/campaign" && json::parse(x.payload)["state"] == "RUNNING") return true;
        return false;
    })) << "no campaign progress";

    StopFront();
    EXPECT_TRUE(watcher.WaitFor([](const auto& m) { return HasPayload(m, "kelvara/bench/status", OfflineStatusJson()); }));
    // Retained: whoever looks later sees the bench offline.
    Subscriber later("later", broker->Port(), "kelvara/bench/status");
    EXPECT_TRUE(later.WaitFor([](const auto& m) {
        // The later subscriber's last message must be the retained offline status.
        return !m.empty() && m.back().retained && json::parse(m.back().payload) == OfflineStatusJson();
    }));
}

TEST_F(MqttFrontTest, TelemetryCarriesEachLine) {
    ASSERT_TRUE(broker->Start());
    // Subscribed before the front starts, so none of the three lines can be missed.
    Subscriber watcher("watcher", broker->Port(), "kelvara/bench/telemetry");
    ASSERT_TRUE(watcher.WaitSubscribed(1));
    front = MakeFront(source);
    ASSERT_TRUE(Eventually([&] { return front->Connected(); }, 10s));
    for (std::uint32_t t = 1; t <= 3; ++t) {
        SnapshotView line;
        line.values.Time = t;
        line.values.THot = 80.5f;
        line.connected = true;
        front->PushSnapshot(line);
        // The next line is pushed only after this one arrived, which lets the check look at the
        // last message alone.
        ASSERT_TRUE(watcher.WaitFor([t](const auto& m) {
            return !m.empty() && json::parse(m.back().payload)["Time"] == t;
        })) << "line " << t;
    }
    const json last = json::parse(watcher.Messages().back().payload);
    EXPECT_EQ(last["THot"], 80.5);
    EXPECT_EQ(last["connected"], true);
    // SysTime was never set on the line, so the publisher adds it.
    EXPECT_TRUE(last.contains("SysTime"));
}

TEST_F(MqttFrontTest, BrokerRestartedMidRunLosesNoResults) {
    ASSERT_TRUE(broker->Start());
    // The client id lab-db is used again below, so the broker ties both subscribers to one
    // session.
    auto durable = std::make_unique<Subscriber>("lab-db", broker->Port(), "kelvara/bench/results");
    ASSERT_TRUE(durable->WaitSubscribed(1));
    front = MakeFront(source);
    source.AddRow(1);
    ASSERT_TRUE(durable->WaitFor([](const auto& m) { return HasSteps(m, {1}); }));

    broker->Stop();
    durable.reset();  // its session stays with the broker
    ASSERT_TRUE(Eventually([&] { return !front->Connected(); }, 10s));
    source.AddRow(2);
    source.AddRow(3);
    // With the broker down, rows 2 and 3 must be held in the disk queue.
    ASSERT_TRUE(Eventually([&] { return front->QueuedResults() == 2; }, 10s)) << "rows not queued on disk";

    ASSERT_TRUE(broker->Start());
    // The queue empties only as the restarted broker acknowledges the rows.
    EXPECT_TRUE(Eventually([&] { return front->QueuedResults() == 0; }, 20s)) << "acknowledged rows left in the queue";
    // Back only once the broker has the rows: they reach it through the session the broker kept
    // across its restart, never by a subscription that happened to be back first.
    durable = std::make_unique<Subscriber>("lab-db", broker->Port(), "kelvara/bench/results");
    EXPECT_TRUE(durable->WaitFor([](const auto& m) { return HasSteps(m, {2, 3}); }, 20s));
}

TEST_F(MqttFrontTest, RowsQueuedWhileNoBrokerReachItAfterARestartOfThePublisher) {
    // No broker yet: the rows wait on disk, and this publisher ends without sending them.
    front = MakeFront(source);
    source.AddRow(1);
    source.AddRow(2);
    ASSERT_TRUE(Eventually([&] { return front->QueuedResults() == 2; }, 10s));
    StopFront();
    front.reset();

    ASSERT_TRUE(broker->Start());
    Subscriber watcher("watcher", broker->Port(), "kelvara/bench/results");
    ASSERT_TRUE(watcher.WaitSubscribed(1));
    RowsSource fresh;  // the next run of the program knows nothing of the earlier rows but the queue
    // Same queue folder as the first front, so the rows it left are found and sent.
    front = MakeFront(fresh);
    EXPECT_TRUE(watcher.WaitFor([](const auto& m) { return HasSteps(m, {1, 2}); }, 20s));
    EXPECT_TRUE(Eventually([&] { return front->QueuedResults() == 0; }, 10s));
}
