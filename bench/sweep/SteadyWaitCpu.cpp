// CPU time of the sweep engine's thread while it waits for steady state, against a thread that
// only reads the telemetry (waits for each line and takes a snapshot of the value table), both
// over the same real device stack and the simulated board on a pseudo-terminal sending 100 lines a
// second, and against the engine waiting out a stabilisation time as long. The board's readings are made too noisy to ever be steady, so the gate waits its whole
// maximum time. Each thread measures its own CPU clock; the board runs in this process but on
// threads of its own, which neither clock counts.
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "Simulator.h"
#include "link/SystemDriver.h"
#include "measure/DeviceBenchPort.h"
#include "measure/SweepEngine.h"
#include "platform/DiagLog.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    double cpu = 0, wall = 0;
    std::uint64_t lines = 0;
};

void Print(const char* what, const Figures& f) {
    std::printf("%-34s CPU %.4f s over %.2f s wall = %.4f %% of one core, %llu lines, %.2f us CPU a line\n", what,
                f.cpu, f.wall, 100.0 * f.cpu / f.wall, static_cast<unsigned long long>(f.lines),
                f.lines ? 1e6 * f.cpu / static_cast<double>(f.lines) : 0.0);
}

// The least any consumer of the telemetry does: wake for each line, read the value table.
Figures ReadTelemetryOnly(TTesselDevice& device, double seconds) {
    Figures f;
    std::thread reader([&] {
        kelvara::measure::DeviceBenchPort bench(device);
        const std::uint64_t first = device.Telemetry.Sequence();
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = Clock::now();
        const auto end = wall0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        volatile float sink = 0;
        while (Clock::now() < end) {
            if (bench.WaitForTelemetry(std::chrono::milliseconds(50))) sink = sink + bench.Snapshot().UGen;
        }
        f.cpu = ThreadCpuSeconds() - cpu0;
        f.wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        f.lines = device.Telemetry.Sequence() - first;
    });
    reader.join();
    return f;
}

// A two-point sweep. Gated: each point waits one "second" of stabilisation, then the gate's whole
// maximum of one more. Not gated: each point waits two "seconds" of stabilisation (a time of 1
// waits until two whole seconds have passed), so both runs wait as long.
Figures EngineSweep(TTesselDevice& device, double seconds, bool gated) {
    Figures f;
    std::thread engine([&] {
        kelvara::measure::DeviceBenchPort bench(device);
        kelvara::measure::SweepOptions options;
        options.points = 2;
        options.settleSeconds = gated ? 0 : 1;
        options.steady = gated;
        options.second = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 / 2));
        options.maxWaitSeconds = 1;
        std::atomic<bool> stop{false};
        const std::uint64_t first = device.Telemetry.Sequence();
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = Clock::now();
        const kelvara::measure::SweepOutcome outcome = kelvara::measure::RunSweep(bench, options, stop, {});
        f.cpu = ThreadCpuSeconds() - cpu0;
        f.wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        f.lines = device.Telemetry.Sequence() - first;
        if (gated && (outcome.run.points.size() != 2 || outcome.run.points[0].settled || outcome.run.points[1].settled))
            std::fprintf(stderr, "warning: the gate did not wait its whole time (%zu points)\n", outcome.run.points.size());
    });
    engine.join();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-bench-XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder + "/sys");
    kelvara::DiagLog::SetDirectory(folder + "/diag");
    int status = 1;
    {
        km7240sim::SimulatorOptions options;
        options.portsDirectory = folder + "/ports";
        options.noise = 50;  // tenths of a kelvin and more: never steady
        options.runRegulators = true;
        km7240sim::Simulator simulator(options);
        std::string error;
        if (!simulator.Start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return 1;
        }
        kelvara::SystemDriverOptions driver;
        driver.sysfsRoot = folder + "/sys";
        driver.portsDirectory = options.portsDirectory;
        driver.directUsb = false;
        TTesselDevice device(kelvara::MakeSystemDriver(driver));
        device.SetConnectionType(ctDirectFTDI_ByDescriptor);
        if (!device.AfterConnect.WaitFor(5000)) {
            std::fprintf(stderr, "no board\n");
        } else {
            for (const char* command : {"16", "08 0", "08 1", "19", "41", "40", "02 1 87ff"}) device.SendCommand(command);
            device.Telemetry.WaitForNewer(device.Telemetry.Sequence(), std::chrono::milliseconds(2000));
            Print("telemetry read alone", ReadTelemetryOnly(device, seconds));
            Print("sweep engine, stabilisation only", EngineSweep(device, seconds, false));
            Print("sweep engine, steady-state gate", EngineSweep(device, seconds, true));
            status = 0;
        }
        device.Disconnect();
    }
    kelvara::DiagLog::SetDirectory({});
    std::filesystem::remove_all(folder);
    return status;
}
