// What the command handshake costs us per character, against an in-process board that answers
// at once: every character is one write, one wake-up of the Read routine and one of the Write
// routine. The baseline, measured in the same run, is the bare cost of those two thread
// hand-overs: a ping-pong between two threads through the same kind of signal.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "platform/DiagLog.h"
#include "platform/Signal.h"
#include "support/ScriptedBoard.h"

namespace {

constexpr const char* kCommand = "02 10 87ff";  // 10 characters
constexpr int kCharacters = 10;

void BM_SendCommandPerCharacter(benchmark::State& state) {
    kelvara::test::ScriptedBoard board;
    TTesselDevice device(board.Driver());
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);
    if (!device.AfterConnect.WaitFor(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) failed += device.SendCommand(kCommand) ? 0 : 1;
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["failed"] = failed;
    state.counters["per_char_us"] = us / (static_cast<double>(state.iterations()) * kCharacters);
}
BENCHMARK(BM_SendCommandPerCharacter)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Two hand-overs per round, as one echoed character needs.
void BM_TwoThreadHandOverBaseline(benchmark::State& state) {
    kelvara::Signal ping, pong, stop;
    std::thread peer([&] {
        while (kelvara::Signal::WaitAny({&ping, &stop}, 50) != 1) {
            if (!ping.IsSet()) continue;
            ping.Reset();
            pong.Set();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ping.Set();
        pong.WaitFor(1000);
        pong.Reset();
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    stop.Set();
    peer.join();
    state.counters["per_char_us"] = us / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TwoThreadHandOverBaseline)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    kelvara::DiagLog::SetDirectory("/tmp/kelvara-bench-diag");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
