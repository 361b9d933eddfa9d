// bench_latency: what an operator waits for, measured on the console's device stack over a real
// pseudo-terminal (the same path a USB-serial tty takes, without the adapter's own latency timer).
//
//   telemetry   a line written whole to the pty, from just before the write to the moment the
//               Read thread has applied it to the value table (the values-updated signal, which
//               is what wakes the window's readouts); lines at a fixed rate, every one counted
//   command     SendCommand("19") against the simulated board with no answer delay: the
//               prompt-and-echo handshake, and on to the answer applied (current-level signal)
//   reconnect   the board unplugged and plugged in again: from the replug to AfterConnect, and
//   unplug      from the unplug to the link monitor's LinkLost; both twice in the same run, once
//               on plug events (the product) and once on the 500 ms link check alone (polling)
//
// usage: bench_latency [--lines N] [--rate LINES_PER_SECOND] [--commands N] [--replugs N]
// Prints one line per measurement: count, p50, p99, max in milliseconds.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "PseudoTerminal.h"
#include "Simulator.h"
#include "TelemetryLine.h"
#include "link/SystemDriver.h"
#include "platform/DiagLog.h"
#include "platform/VirtualPorts.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void Report(const char* what, std::vector<double> ms, const std::string& extra = {}) {
    if (ms.empty()) {
        std::printf("%-10s no samples %s\n", what, extra.c_str());
        return;
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    std::printf("%-10s n=%zu  p50 %.3f ms  p99 %.3f ms  max %.3f ms%s\n", what, ms.size(), at(0.5), at(0.99),
                ms.back(), extra.c_str());
    std::fflush(stdout);
}

std::shared_ptr<kelvara::UsbSerialDriver> Driver(const std::string& folder, bool plugEvents = true) {
    kelvara::SystemDriverOptions options;
    options.sysfsRoot = folder + "/sys";  // empty: no real board may answer
    options.portsDirectory = folder + "/ports";
    options.directUsb = false;
    options.plugEvents = plugEvents;
    return kelvara::MakeSystemDriver(options);
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

void MeasureTelemetry(const std::string& folder, int lines, int rate) {
    km7240sim::PseudoTerminal pty;
    std::string error;
    if (!pty.Open(&error)) {
        std::printf("telemetry  cannot open a pty: %s\n", error.c_str());
        return;
    }
    kelvara::VirtualPortEntry entry{"KM7240 A", "LAT00001", 4113, pty.SlavePath(), {}};
    kelvara::RegisterVirtualPort(entry, "latency", folder + "/ports");

    std::vector<std::atomic<long long>> written(static_cast<std::size_t>(lines) + 1);
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(lines));
    std::atomic<long long> applied{0};
    auto device = std::make_unique<TTesselDevice>(Driver(folder));
    TTesselDevice* d = device.get();
    d->ValuesUpdated.SetListener([&, d] {
        const long long now = NowNs();
        const std::uint32_t id = d->Values.Time;  // the line's number
        if (id >= 1 && id <= static_cast<std::uint32_t>(lines)) {
            latencies.push_back((now - written[id].load()) / 1e6);  // Read thread only
            ++applied;
        }
    });
    d->SetConnectionType(ctDirectFTDI_ByDescriptor);
    if (!d->AfterConnect.WaitFor(15000)) {
        std::printf("telemetry  the console never connected\n");
        return;
    }
    std::this_thread::sleep_for(200ms);  // the Read routine is started right after AfterConnect

    km7240sim::TelemetrySample sample;
    sample.reading.uInput = 24.0;
    const auto period = std::chrono::nanoseconds(1000000000LL / rate);
    auto next = Clock::now();
    for (int i = 1; i <= lines; ++i) {
        sample.time = static_cast<std::uint32_t>(i);
        sample.reading.tHot = 100.0 + (i % 100) * 0.01;
        const std::string line = km7240sim::FormatTelemetryLine(sample, km7240sim::kFullTelemetryMask);
        std::this_thread::sleep_until(next);
        next += period;
        written[static_cast<std::size_t>(i)] = NowNs();
        if (!WriteAll(pty.Master(), line)) break;
    }
    const auto deadline = Clock::now() + 5s;
    while (applied < lines && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    d->ValuesUpdated.SetListener(nullptr);
    const long long got = applied;
    device.reset();
    char extra[96];
    std::snprintf(extra, sizeof extra, "  (%d lines at %d/s, %lld applied)", lines, rate, got);
    Report("telemetry", latencies, extra);
    kelvara::UnregisterVirtualPort("latency", folder + "/ports");
}

// The simulated board with no answer delay and no noise; null (and a line saying why) when it
// cannot start.
std::unique_ptr<km7240sim::Simulator> StartBoard(const std::string& folder, const char* what) {
    km7240sim::SimulatorOptions options;
    options.portsDirectory = folder + "/ports";
    options.answerDelayMs = 0;
    options.noise = 0;
    auto board = std::make_unique<km7240sim::Simulator>(options);
    std::string error;
    if (board->Start(&error)) return board;
    std::printf("%-10s no simulator: %s\n", what, error.c_str());
    return nullptr;
}

void MeasureCommands(const std::string& folder, int commands) {
    const auto board = StartBoard(folder, "command");
    if (!board) return;
    std::atomic<long long> connectedNs{0}, answeredNs{0}, promptNs{0}, doneNs{0};
    auto device = std::make_unique<TTesselDevice>(Driver(folder));
    TTesselDevice* d = device.get();
    d->AfterConnect.SetListener([&] { connectedNs = NowNs(); });
    d->CurrentLevelSignal.SetListener([&] { answeredNs = NowNs(); });
    // Where the time of a slow answer goes: the prompt arrives (Read thread), every echo is in
    // (Write thread), then the answer is applied (Read thread).
    d->PromptReceived.SetListener([&] { promptNs = NowNs(); });
    d->CommandDone.SetListener([&] { doneNs = NowNs(); });
    d->SetConnectionType(ctDirectFTDI_ByDescriptor);
    if (!d->AfterConnect.WaitFor(15000)) {
        std::printf("command    the console never connected\n");
        return;
    }
    std::this_thread::sleep_for(200ms);

    std::vector<double> handshake, answer, toPrompt, toEchoes, toAnswer;
    int refused = 0;
    for (int i = 0; i < commands; ++i) {
        answeredNs = 0;
        promptNs = 0;
        doneNs = 0;
        const long long start = NowNs();
        const bool ok = d->SendCommand("19");
        const long long done = NowNs();
        if (!ok) {
            ++refused;
            continue;
        }
        handshake.push_back((done - start) / 1e6);
        const auto deadline = Clock::now() + 2s;
        while (answeredNs == 0 && Clock::now() < deadline) std::this_thread::sleep_for(100us);
        if (answeredNs != 0) {
            answer.push_back((answeredNs - start) / 1e6);
            if (promptNs != 0 && doneNs != 0) {
                toPrompt.push_back((promptNs - start) / 1e6);
                toEchoes.push_back((doneNs - promptNs) / 1e6);
                toAnswer.push_back((answeredNs - doneNs) / 1e6);
            }
        }
        std::this_thread::sleep_for(20ms);  // the closing CR follows SendCommand's return: one command at a time
    }
    Report("command", handshake, "  (SendCommand(\"19\") until every echo; " + std::to_string(refused) + " false)");
    Report("answer", answer, "  (SendCommand(\"19\") until its answer is applied)");
    Report(" prompt", toPrompt, "  (call to prompt received)");
    Report(" echoes", toEchoes, "  (prompt to last echo)");
    Report(" applied", toAnswer, "  (last echo to answer applied: closing CR, board, Read routine)");

    d->AfterConnect.SetListener(nullptr);
    d->CurrentLevelSignal.SetListener(nullptr);
    d->PromptReceived.SetListener(nullptr);
    d->CommandDone.SetListener(nullptr);
    device.reset();
}

// A signal's waiter may wake before the signal's listener (run by the setting thread right after
// the Set) has written down the time.
bool Stamped(const std::atomic<long long>& ns) {
    const auto until = Clock::now() + 1s;
    while (ns.load() == 0 && Clock::now() < until) std::this_thread::sleep_for(20us);
    return ns.load() != 0;
}

// Replug to AfterConnect and unplug to LinkLost, `replugs` times, with the board unplugged for a
// varying while each time so that the replug falls anywhere in the monitor's cycle.
void MeasureReconnects(const std::string& folder, int replugs, bool plugEvents) {
    const char* how = plugEvents ? "events" : "polling";
    const auto board = StartBoard(folder, "reconnect");
    if (!board) return;
    std::atomic<long long> connectedNs{0}, lostNs{0};
    auto device = std::make_unique<TTesselDevice>(Driver(folder, plugEvents));
    TTesselDevice* d = device.get();
    d->AfterConnect.SetListener([&] { connectedNs = NowNs(); });
    d->LinkLost.SetListener([&] { lostNs = NowNs(); });
    d->SetConnectionType(ctDirectFTDI_ByDescriptor);
    if (!d->AfterConnect.WaitFor(15000)) {
        std::printf("reconnect  the console never connected\n");
        return;
    }
    std::this_thread::sleep_for(200ms);

    std::vector<double> reconnect, unplug;
    int missed = 0;
    for (int i = 0; i < replugs; ++i) {
        d->LinkLost.Reset();
        lostNs = 0;
        const long long unplugged = NowNs();
        board->Unplug();
        if (d->LinkLost.WaitFor(5000) && Stamped(lostNs)) unplug.push_back((lostNs - unplugged) / 1e6);
        while (d->Connected()) std::this_thread::sleep_for(1ms);  // set false right after LinkLost
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 37 * i % 400));
        d->AfterConnect.Reset();
        connectedNs = 0;
        const long long replug = NowNs();
        board->Replug();
        if (d->AfterConnect.WaitFor(5000) && Stamped(connectedNs))
            reconnect.push_back((connectedNs - replug) / 1e6);
        else
            ++missed;
        std::this_thread::sleep_for(50ms);  // the routines take the new link up
    }
    const std::string note = std::string("  (") + how + (plugEvents && !d->WatchesPlugEvents() ? ", NOT WATCHING" : "") +
                             "; " + std::to_string(missed) + " not reconnected within 5 s)";
    Report("reconnect", reconnect, "  replug to AfterConnect" + note);
    Report("unplug", unplug, "  unplug to LinkLost" + note);
    d->AfterConnect.SetListener(nullptr);
    d->LinkLost.SetListener(nullptr);
    device.reset();
}

int Arg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = Arg(argc, argv, "--lines", 2000);
    const int rate = Arg(argc, argv, "--rate", 100);
    const int commands = Arg(argc, argv, "--commands", 200);
    const int replugs = Arg(argc, argv, "--replugs", 100);

    char pattern[] = "/tmp/kelvara-latency-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/sys");
    kelvara::DiagLog::SetDirectory(folder + "/diag");

    MeasureTelemetry(folder, lines, rate);
    MeasureCommands(folder, commands);
    MeasureReconnects(folder, replugs, true);
    MeasureReconnects(folder, replugs, false);

    kelvara::DiagLog::SetDirectory({});
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
