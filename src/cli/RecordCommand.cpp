// kelvara-cli record: continuous recording of the telemetry into a *.ztxt file, the same rows the
// console's "Record" writes. Ends after --duration, on Ctrl+C, or when the file cannot be written
// (the rows written so far stay in the file).
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "cli/CliCommand.h"
#include "measure/ContinuousRecorder.h"

namespace kelvara::cli {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUsage =
    "Usage: kelvara-cli record --out FILE.ztxt [--duration S] [--every N | --interval S] [--period P]\n"
    "Writes every telemetry line of the board as a row of a *.ztxt telemetry log (tab-separated,\n"
    "the header and columns of the console's log), each row at once; the file is saved to the disk\n"
    "at least once a second.\n\n"
    "  --out FILE      the file to write (an existing one is kept as FILE.bak)\n"
    "  --duration S    stop after S seconds (default: until Ctrl+C)\n"
    "  --every N       write every N-th line only\n"
    "  --interval S    write one line per S seconds\n"
    "  --period P      switch the board's telemetry on with a line every P x 10 ms (1..255;\n"
    "                  default 10, the console's own; 0 leaves the telemetry as it is)\n\n"
    "Prints the rows written, the duration and the size once a second on stderr.\n"
    "Exit codes: 0 finished, 1 no board or the file could not be written, 2 bad usage.\n";

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) { interrupted = true; }

std::optional<double> Number(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= 0)) return std::nullopt;
    return v;
}

struct RecordArgs {
    std::string out;
    double duration = 0;
    measure::RowSelection selection;
    int period = 10;
};

int Usage(const std::string& message) {
    std::fprintf(stderr, "kelvara-cli record: %s\nSee 'kelvara-cli record --help'.\n", message.c_str());
    return kExitUsage;
}

std::optional<int> Parse(const std::vector<std::string>& args, RecordArgs& r) {
    bool every = false, interval = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return Usage("'" + a + "' needs a value or is unknown");
        const std::string& value = args[++i];
        const std::optional<double> n = Number(value);
        if (a == "--out") {
            r.out = value;
        } else if (a == "--duration") {
            if (!n || *n <= 0) return Usage("--duration needs a positive number of seconds, not '" + value + "'");
            r.duration = *n;
        } else if (a == "--every") {
            if (!n || *n < 1 || *n != static_cast<std::uint32_t>(*n))
                return Usage("--every needs a whole number of at least 1, not '" + value + "'");
            r.selection = measure::RowSelection::Nth(static_cast<std::uint32_t>(*n));
            every = true;
        } else if (a == "--interval") {
            if (!n || *n < 0.01) return Usage("--interval needs at least 0.01 seconds, not '" + value + "'");
            r.selection = measure::RowSelection::Interval(std::chrono::milliseconds(static_cast<long long>(*n * 1000)));
            interval = true;
        } else if (a == "--period") {
            if (!n || *n > 255 || *n != static_cast<int>(*n))
                return Usage("--period needs a whole number from 0 to 255, not '" + value + "'");
            r.period = static_cast<int>(*n);
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    if (every && interval) return Usage("--every and --interval exclude each other");
    if (r.out.empty()) return Usage("--out FILE is required");
    return std::nullopt;
}

void PrintProgress(const measure::RecordingStatus& s) {
    std::fprintf(stderr, "record: %llu rows, %.1f s, %llu bytes\n", static_cast<unsigned long long>(s.rowsWritten),
                 s.duration.count() / 1000.0, static_cast<unsigned long long>(s.bytesWritten));
}

int Run(const std::vector<std::string>& args) {
    RecordArgs r;
    if (const std::optional<int> bad = Parse(args, r)) return *bad;

    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TTesselDevice device;
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    measure::ContinuousRecorder recorder(device.Telemetry);
    measure::RecordingOptions options;
    options.path = r.out;
    options.selection = r.selection;
    std::string error;
    if (!recorder.Start(options, &error)) {
        std::fprintf(stderr, "kelvara-cli record: %s\n", error.c_str());
        return kExitFailure;
    }
    std::fprintf(stderr, "record: writing %s; waiting for the board\n", r.out.c_str());
    for (int waited = 0; !device.Connected(); waited += 200) {
        if (interrupted || waited >= 10000) {
            recorder.Stop();
            std::fprintf(stderr, "kelvara-cli record: %s\n", interrupted ? "interrupted" : "Device not found!");
            return interrupted ? kExitOk : kExitFailure;
        }
        device.AfterConnect.WaitFor(200);
    }
    if (r.period > 0) {
        const std::string command = "02 " + std::to_string(r.period) + " 87ff";
        if (!device.SendCommand(command.c_str()))
            std::fprintf(stderr, "record: the board did not confirm \"%s\"; recording what it sends\n", command.c_str());
    }

    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    for (;;) {
        if (recorder.WaitUntilStopped(200ms)) break;  // stopped by itself: a write error
        const auto now = std::chrono::steady_clock::now();
        if (interrupted) break;
        if (r.duration > 0 && now - started >= std::chrono::duration<double>(r.duration)) break;
        if (now - lastReport >= 1s) {
            PrintProgress(recorder.Status());
            lastReport = now;
        }
    }
    recorder.Stop();
    const measure::RecordingStatus s = recorder.Status();
    PrintProgress(s);
    if (!s.error.empty()) {
        std::fprintf(stderr, "kelvara-cli record: the recording stopped: %s; the %llu rows written are kept\n",
                     s.error.c_str(), static_cast<unsigned long long>(s.rowsWritten));
        return kExitFailure;
    }
    std::printf("%s\t%llu rows\t%llu bytes\n", r.out.c_str(), static_cast<unsigned long long>(s.rowsWritten),
                static_cast<unsigned long long>(s.bytesWritten));
    return kExitOk;
}

const CommandRegistrar registrar({"record", "record every telemetry line into a *.ztxt file", kUsage, Run});

}  // namespace
}  // namespace kelvara::cli
