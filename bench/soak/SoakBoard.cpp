// soak_board: a simulated KM7240 whose telemetry period stays at --period (units of 10 ms)
// whatever the console asks for, so that an accelerated soak runs the console at up to a hundred
// lines a second with its own start-up sequence unchanged. The console still sets the mask: a
// board told to stop sending stops. --period 0 keeps the telemetry off whatever the console
// asks, for the console's idle figures.
//
// With --unplug-every S it pulls its cable every S seconds for --unplugged-ms (default 2000) and
// prints one line per replug: how long after the replug the console's first command arrived
// (an upper bound of the console's reconnection: it sends commands right after it connects).
// With --sent-times FILE it writes the board time stamp of every telemetry line it sent, one per
// line, and "unplug" where it pulled the cable, for bench/soak/row_check.py.
//
// usage: soak_board --ports-dir DIR [--period N] [--seed N] [--run-regulators]
//                   [--unplug-every S] [--unplugged-ms MS] [--sent-times FILE]
// Runs until SIGINT or SIGTERM, then prints the number of telemetry lines it sent.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Simulator.h"

namespace {

bool WaitForStop(const sigset_t& stopSignals, int ms) {
    timespec timeout{ms / 1000, (ms % 1000) * 1000000L};
    return ::sigtimedwait(&stopSignals, nullptr, &timeout) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    km7240sim::SimulatorOptions options;
    unsigned period = 1;
    unsigned long unplugEverySeconds = 0;
    int unpluggedMs = 2000;
    const char* sentTimesPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--ports-dir" && hasValue) options.portsDirectory = argv[++i];
        else if (name == "--period" && hasValue) period = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (name == "--seed" && hasValue) options.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (name == "--run-regulators") options.runRegulators = true;
        else if (name == "--unplug-every" && hasValue) unplugEverySeconds = std::strtoul(argv[++i], nullptr, 10);
        else if (name == "--unplugged-ms" && hasValue) unpluggedMs = static_cast<int>(std::strtoul(argv[++i], nullptr, 10));
        else if (name == "--sent-times" && hasValue) sentTimesPath = argv[++i];
        else {
            std::fprintf(stderr, "usage: soak_board --ports-dir DIR [--period N] [--seed N] [--run-regulators] "
                                 "[--unplug-every S] [--unplugged-ms MS] [--sent-times FILE]\n");
            return 2;
        }
    }

    // Blocked before the simulator starts its thread, so only sigtimedwait receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    km7240sim::Simulator simulator(options);
    // One board time stamp per line: bench/soak/row_check.py matches them with the recorded rows.
    std::FILE* sentTimes = nullptr;
    if (sentTimesPath) {
        sentTimes = std::fopen(sentTimesPath, "w");
        if (!sentTimes) {
            std::fprintf(stderr, "soak_board: cannot write %s: %s\n", sentTimesPath, std::strerror(errno));
            return 1;
        }
        simulator.OnTelemetrySent([sentTimes](std::uint32_t time) { std::fprintf(sentTimes, "%u\n", time); });
    }
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "soak_board: %s\n", error.c_str());
        return 1;
    }
    std::printf("soak_board: registered %s (%s), period %u x 10 ms\n", simulator.PortFile().c_str(),
                simulator.SlavePath().c_str(), period);
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    auto nextUnplug = Clock::now() + std::chrono::seconds(unplugEverySeconds);
    int replugs = 0;
    while (!WaitForStop(stopSignals, 200)) {
        if (unplugEverySeconds != 0 && Clock::now() >= nextUnplug) {
            simulator.Unplug();
            // Lines still on their way when the cable went are lost as on a real board: the mark
            // lets the row check tell them from rows the console dropped.
            if (sentTimes) std::fprintf(sentTimes, "unplug\n");
            if (WaitForStop(stopSignals, unpluggedMs)) break;
            const std::size_t before = simulator.Commands().Size();
            const auto replugged = Clock::now();
            if (!simulator.Replug(&error)) {
                std::printf("soak_board: replug failed: %s\n", error.c_str());
                break;
            }
            ++replugs;
            if (simulator.Commands().WaitForCount(before + 1, 10000)) {
                const auto first = simulator.Commands().Records().at(before).time;
                std::printf("soak_board: replug %d first command after %.1f ms\n", replugs,
                            std::chrono::duration<double, std::milli>(first - replugged).count());
            } else {
                std::printf("soak_board: replug %d no command within 10 s\n", replugs);
            }
            std::fflush(stdout);
            nextUnplug = Clock::now() + std::chrono::seconds(unplugEverySeconds);
        }
        const km7240sim::BoardState board = simulator.Board();
        if (period == 0 && board.settings.telemetryMask != 0)
            simulator.ModifyBoard([](km7240sim::BoardState& b) { b.settings.telemetryMask = 0; });
        else if (period != 0 && board.settings.telemetryMask != 0 && board.settings.telemetryPeriod != period)
            simulator.ModifyBoard([period](km7240sim::BoardState& b) { b.settings.telemetryPeriod = period; });
    }
    const unsigned long long sent = simulator.TelemetryLinesSent();
    simulator.Stop();
    if (sentTimes && std::fclose(sentTimes) != 0) {
        std::fprintf(stderr, "soak_board: cannot write %s: %s\n", sentTimesPath, std::strerror(errno));
        return 1;
    }
    std::printf("soak_board: telemetry lines sent %llu\n", sent);
    return 0;
}
