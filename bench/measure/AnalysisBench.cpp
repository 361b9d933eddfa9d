// What analysing a sweep costs: AnalyzeRun over a 256-point run (every load position), beside a
// bare centred least-squares pass over the same points measured in the same run. And what the
// steady-state gate adds per telemetry line: one sample into a 60 s window and its verdict.
#include "measure/RunAnalysis.h"
#include "measure/SteadyRule.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SyntheticRun.h"

namespace {

using namespace kelvara::measure;

constexpr int kPoints = 256;
constexpr double kTelemetryLinesPerSecond = 96;  // the most the serial wire carries (full lines)
constexpr double kGateWindowSeconds = 60;        // a long stabilisation time: the widest window

// A believable module with readings as noisy as the board's: dT wanders a little, U and the heat
// flows carry noise in their last digits.
const SweepRun& Run() {
    static const SweepRun run = [] {
        std::mt19937 random(7240);
        std::normal_distribution<double> noise(0, 1);
        std::vector<synthetic::TruePoint> points;
        for (double amps : synthetic::Currents(kPoints, 1.8)) {
            auto p = synthetic::Evaluate(synthetic::Module{}, amps, 100 + 0.05 * noise(random), 25 + 0.05 * noise(random));
            p.volts += 0.0005 * noise(random);
            p.qHot += 0.05 * noise(random);
            p.qCold += 0.05 * noise(random);
            points.push_back(p);
        }
        return synthetic::ToRun(points);
    }();
    return run;
}

void BM_AnalyzeRun256(benchmark::State& state) {
    const SweepRun& run = Run();
    for (auto _ : state) {
        RunResults results = AnalyzeRun(run);
        if (!results.ZT.has_value()) state.SkipWithError("the run gave no ZT");
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyzeRun256);

// The least work any fit of these points needs: two passes for the means and the sums.
void BM_BareFit256(benchmark::State& state) {
    const SweepRun& run = Run();
    for (auto _ : state) {
        double meanI = 0, meanU = 0;
        for (const auto& p : run.points) meanI += p.values.IGen, meanU += p.values.UGen;
        meanI /= kPoints, meanU /= kPoints;
        double sxx = 0, sxy = 0;
        for (const auto& p : run.points) {
            const double dx = p.values.IGen - meanI;
            sxx += dx * dx, sxy += dx * (p.values.UGen - meanU);
        }
        double slope = sxy / sxx;
        benchmark::DoNotOptimize(slope);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFit256);

// The gate's work per telemetry line once it has judged 60 s of lines: on a steady bench (the
// first window judged holds) and on one drifting 1.6 K/min (every window is judged, none holds).
void SteadyGatePerLine(benchmark::State& state, double driftKPerMin) {
    SteadyRule rule(SteadyLimits{kDefaultMaxRateKPerMin, kGateWindowSeconds});
    std::mt19937 random(7240);
    std::normal_distribution<double> noise(0, 0.02);
    double t = 0;
    const double step = 1 / kTelemetryLinesPerSecond;
    auto dT = [&] { return 75 + driftKPerMin * t / 60 + noise(random); };
    for (; t < 10 * kGateWindowSeconds + 1; t += step) rule.Add({t, dT(), 1.9 + noise(random) / 100});
    for (auto _ : state) {
        rule.Add({t, dT(), 1.9 + noise(random) / 100});
        t += step;
        SteadyVerdict verdict = rule.Verdict();
        benchmark::DoNotOptimize(verdict);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_SteadyGatePerLine(benchmark::State& state) { SteadyGatePerLine(state, 0); }
BENCHMARK(BM_SteadyGatePerLine);
void BM_SteadyGatePerLineDrifting(benchmark::State& state) { SteadyGatePerLine(state, 1.6); }
BENCHMARK(BM_SteadyGatePerLineDrifting);

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && !run.error_occurred) rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double analyze = reporter.rates["BM_AnalyzeRun256"];
    const double bare = reporter.rates["BM_BareFit256"];
    const double gate = reporter.rates["BM_SteadyGatePerLine"];
    const double drifting = reporter.rates["BM_SteadyGatePerLineDrifting"];
    if (analyze > 0 && bare > 0)
        std::printf("\nAnalyzeRun, %d points: %.1f us of CPU (%.2f %% of a millisecond); bare fit: %.2f us; ratio %.1f\n",
                    kPoints, 1e6 / analyze, 1e5 / analyze, 1e6 / bare, bare / analyze);
    if (gate > 0)
        std::printf("steady-state gate: %.2f us per telemetry line over a %.0f s window, %.4f %% of one core at %.0f lines/s\n",
                    1e6 / gate, kGateWindowSeconds, 100 * kTelemetryLinesPerSecond / gate, kTelemetryLinesPerSecond);
    if (drifting > 0)
        std::printf("steady-state gate, drifting bench: %.2f us per telemetry line, %.4f %% of one core at %.0f lines/s\n",
                    1e6 / drifting, 100 * kTelemetryLinesPerSecond / drifting, kTelemetryLinesPerSecond);
    return 0;
}
