// The MQTT publisher at 100 telemetry lines a second into a real mosquitto broker on loopback:
// this process's CPU share (the publisher's formatting on the I/O thread and libmosquitto's own
// thread), how many telemetry lines a subscriber received, and the results rows (one a second)
// across a broker restarted mid-run: how many a durable subscriber got, against how many were made.
#include <sys/resource.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "MosquittoBroker.h"
#include "RowsSource.h"
#include "Subscriber.h"
#include "TempDir.h"
#include "remote/MqttFront.h"
#include "remote/StatusJson.h"

using namespace kelvara::remote;
using namespace kelvara::test;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}


}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "broker");
    std::filesystem::create_directory(dir.path() / "queue");
    MosquittoBroker broker(dir.path() / "broker", FreeLoopbackPort());
    if (!broker.Start()) {
        std::fprintf(stderr, "mosquitto did not start (%s)\n", MOSQUITTO_BROKER);
        return 1;
    }
    // The subscribers are the broker's other clients, not this program's cost: they run in this
    // process, so their share is measured alone first and taken off.
    Subscriber telemetry("bench-telemetry", broker.Port(), "kelvara/bench/telemetry");
    auto results = std::make_unique<Subscriber>("bench-results", broker.Port(), "kelvara/bench/results");
    telemetry.WaitSubscribed(1);
    results->WaitSubscribed(1);

    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    std::thread ioThread([&] { io.run(); });
    RowsSource source;
    MqttFrontOptions options;
    options.broker = {false, "127.0.0.1", broker.Port()};
    options.name = [] { return std::string("bench"); };
    options.queueRoot = dir.path() / "queue";
    options.reconnectMax = std::chrono::milliseconds(1000);
    MqttFront front(io, source, options);
    std::string error;
    if (!front.Start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto connectDeadline = Clock::now() + std::chrono::seconds(10);
    while (!front.Connected() && Clock::now() < connectDeadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const int lines = static_cast<int>(seconds * 100);
    int rowsMade = 0;
    bool restarted = false;
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * i));
        SnapshotView line;
        line.values.Time = static_cast<std::uint32_t>(i);
        line.values.THot = 80.0f + 0.001f * static_cast<float>(i % 1000);
        line.connected = true;
        line.captured = std::chrono::system_clock::now();
        front.PushSnapshot(line);
        if (i % 100 == 50) source.AddRow(++rowsMade);
        if (!restarted && i >= lines / 2) {  // mid-run: the broker goes away for a while and comes back
            restarted = true;
            broker.Stop();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * i) + std::chrono::seconds(2));
            broker.Start();
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu0;

    std::set<int> steps;
    results->WaitFor([&](const std::vector<MqttMessage>& m) {
        steps.clear();
        for (const auto& x : m) steps.insert(json::parse(x.payload)["step"].get<int>());
        return static_cast<int>(steps.size()) == rowsMade;
    }, std::chrono::seconds(20));
    const std::size_t telemetryReceived = telemetry.Messages().size();

    std::promise<void> stopped;
    boost::asio::post(io, [&] {
        front.Stop();
        stopped.set_value();
    });
    stopped.get_future().wait();
    work.reset();
    io.stop();
    ioThread.join();

    std::printf("MQTT at 100 lines/s for %.0f s: this process %.2f %% of one core (publisher, its client thread and two "
                "test subscribers); telemetry received %zu of %d lines (QoS 0, broker away ~2 s mid-run); results rows "
                "received %zu of %d after the broker restart, %d lost; %zu left queued\n",
                wall, 100.0 * cpu / wall, telemetryReceived, lines, steps.size(), rowsMade,
                rowsMade - static_cast<int>(steps.size()), front.QueuedResults());
    return static_cast<int>(steps.size()) == rowsMade ? 0 : 1;
}
