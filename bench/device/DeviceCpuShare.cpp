// CPU share of the console's process while its device is connected to a board on a
// pseudo-terminal: idle (no telemetry), then with telemetry at about 96 lines per second. The
// board runs in a child process, so getrusage of this process counts the device's threads only.
// Also the command round trip over the pseudo-terminal, per character.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "link/SystemDriver.h"
#include "platform/DiagLog.h"
#include "support/PtyBoard.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU share of one core over `seconds` of wall time, and the telemetry lines applied meanwhile.
void Measure(const char* what, TTesselDevice& device, double seconds) {
    std::uint32_t firstTime = device.Values.Time.load();
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double lines = device.Values.Time.load() - firstTime;
    std::printf("%-28s CPU %.3f s over %.1f s wall = %.2f %% of one core, %.1f telemetry lines/s applied\n",
                what, cpu, wall, 100.0 * cpu / wall, lines / wall);
    device.TakeLines();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-bench-XXXXXX").string();
    const std::string ports = ::mkdtemp(pattern.data());
    kelvara::DiagLog::SetDirectory(ports + "/diag");

    int toChild[2];
    if (::pipe(toChild) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        // 96 lines per second: a line every 10.42 ms.
        kelvara::test::PtyBoard board(ports, std::chrono::microseconds(10417));
        char byte;
        while (::read(toChild[0], &byte, 1) > 0) {
        }
        std::_Exit(0);
    }
    ::close(toChild[0]);

    auto driver = kelvara::MakeSystemDriver({.sysfsRoot = ports + "/no-sysfs", .devRoot = ports + "/no-dev",
                                             .portsDirectory = ports, .directUsb = false});
    int status = 1;
    {
        TTesselDevice device(driver);
        device.KeepLines(10000);   // as the window keeps them for its debug page
        device.SetConnectionType(ctDirectFTDI_ByDescriptor);
        if (!device.AfterConnect.WaitFor(5000)) {
            std::fprintf(stderr, "no board\n");
        } else {
            for (const char* command : {"16", "08 0", "08 1", "19", "41", "40"}) device.SendCommand(command);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));

            // Round trip over the pty: the longest command of the start-up sequence, 10 characters.
            constexpr int kRounds = 200;
            std::atomic<int> echoTimeouts{0};
            kelvara::DiagLog::SetObserver([&](const kelvara::DiagMessage& m) {
                if (m.text == "нет подтверждения эхо LastCmd") ++echoTimeouts;
            });
            std::vector<double> times;
            int ok = 0;
            for (int i = 0; i < kRounds; ++i) {
                const auto t0 = Clock::now();
                ok += device.SendCommand("41 0 0 000") ? 1 : 0;
                times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            kelvara::DiagLog::SetObserver(nullptr);
            std::sort(times.begin(), times.end());
            std::printf("%-28s median %.1f us, slowest %.1f us per 10-character command (%d/%d confirmed, "
                        "%d echo time-outs); median %.1f us per character\n",
                        "round trip over pty", times[kRounds / 2], times.back(), ok, kRounds, echoTimeouts.load(),
                        times[kRounds / 2] / 10);

            Measure("connected, idle", device, seconds);
            device.SendCommand("02 10 87ff");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Measure("connected, telemetry", device, seconds);
            status = 0;
        }
        device.Disconnect();
    }
    ::close(toChild[1]);
    ::waitpid(child, nullptr, 0);
    std::filesystem::remove_all(ports);
    return status;
}
