// How many telemetry lines per second the grammar decodes, against a plain strtod/strtoul splitter
// over the same lines in the same run, and against what the serial wire can deliver at all.
#include "parser/Spiritparser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kStart = "{ ";
const std::string kEnd = " };";
constexpr int kLineCount = 512;
constexpr double kWireBitsPerSecond = 115200;
constexpr double kBitsPerByte = 10;  // 8N1: start bit, eight data bits, stop bit
constexpr double kWidestLineBytes = 120;  // CR LF and every field at the width the board can send

// Full lines as a running bench sends them: a counting time stamp, temperatures and flows with
// two decimals, voltages and currents with four, the regulator words, set points, mask and status.
std::vector<std::string> MakeLines() {
    std::mt19937 random(7240);
    std::uniform_real_distribution<double> hot(60, 120), cold(15, 30), flow(0, 80), volts(0, 3), amps(0, 1.5);
    std::vector<std::string> lines;
    char buffer[256];
    for (int i = 0; i < kLineCount; ++i) {
        std::snprintf(buffer, sizeof buffer,
                      "{ %u\t%.2f\t%.2f\t%.2f\t%.2f\t%.4f\t%.4f\t%.4f\t%.4f\t%.2f\t%X\t%X\t%.2f\t%.2f\t87FF\t%X };",
                      1000000u + 250u * static_cast<unsigned>(i), hot(random), cold(random), flow(random), flow(random),
                      volts(random), volts(random), amps(random), amps(random), 12.0 + amps(random) / 10, i % 2, 1u,
                      100.0, 20.0, static_cast<unsigned>(i) & 0x3u);
        lines.emplace_back(buffer);
    }
    return lines;
}

const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = MakeLines();
    return lines;
}

// The baseline: markers stripped by position, fields split at TABs with the C library's
// converters, the same field kinds at the same places. It checks far less than the grammar does.
bool SplitPlain(const std::string& line, TValueList& values) {
    if (line.compare(0, kStart.size(), kStart) != 0 || line.size() < kStart.size() + kEnd.size() ||
        line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return false;
    std::string body = line.substr(kStart.size(), line.size() - kStart.size() - kEnd.size());
    values.clear();
    const char* p = body.c_str();
    for (int field = 0; field < 16; ++field) {
        while (*p == '\t') ++p;
        char* next = nullptr;
        const bool hex = field == 10 || field == 11 || field >= 14;
        if (field == 0)
            values.push_back(static_cast<double>(std::strtoul(p, &next, 10)));
        else if (hex)
            values.push_back(static_cast<double>(std::strtoul(p, &next, 16)));
        else
            values.push_back(std::strtod(p, &next));
        if (next == p) return false;
        p = next;
    }
    return *p == '\0';
}

void BM_ParseTelemetryLine(benchmark::State& state) {
    const auto& lines = Lines();
    TValueList values;
    std::size_t i = 0;
    for (auto _ : state) {
        const bool ok = ParseTelemetryLine(lines[i].c_str(), values, kStart, kEnd, '\t', 0x87FF);
        if (!ok) state.SkipWithError("a generated line did not parse");
        benchmark::DoNotOptimize(values.data());
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseTelemetryLine);

void BM_PlainSplitter(benchmark::State& state) {
    const auto& lines = Lines();
    TValueList values;
    std::size_t i = 0;
    for (auto _ : state) {
        const bool ok = SplitPlain(lines[i], values);
        if (!ok) state.SkipWithError("a generated line did not split");
        benchmark::DoNotOptimize(values.data());
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSplitter);

// Keeps each benchmark's lines per second for the summary after the table.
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

    const double grammar = reporter.rates["BM_ParseTelemetryLine"];
    const double plain = reporter.rates["BM_PlainSplitter"];
    double bytes = 0;
    for (const auto& line : Lines()) bytes += static_cast<double>(line.size() + 2);  // CR LF before each line
    const double bytesPerLine = bytes / static_cast<double>(Lines().size());
    const double wireLines = kWireBitsPerSecond / kBitsPerByte / bytesPerLine;

    if (grammar > 0 && plain > 0) {
        std::printf("\nParseTelemetryLine: %.0f lines/s; plain strtod/strtoul splitter: %.0f lines/s\n", grammar, plain);
        std::printf("splitter is %.1fx faster than the grammar\n", plain / grammar);
        std::printf("wire at 115200 bit/s carries %.1f of these lines/s (%.1f bytes each), %.1f lines/s of %.0f bytes\n",
                    wireLines, bytesPerLine, kWireBitsPerSecond / kBitsPerByte / kWidestLineBytes, kWidestLineBytes);
        std::printf("grammar headroom over the wire: %.0fx\n", grammar / wireLines);
    }
    return 0;
}
