// A day of telemetry at 100 lines/s into the trend history: the memory it holds, the cost of one
// line, and the CPU cost of extracting a view after one minute and after 24 hours (same spans).
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "measure/TrendHistory.h"

using kelvara::measure::TrendColumns;
using kelvara::measure::TrendHistory;
using kelvara::measure::TrendSample;
namespace {

// The thread's own CPU time: the machine may be busy with other work while this runs.
struct Clock {
    using time_point = std::chrono::duration<double>;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(ts.tv_sec + ts.tv_nsec * 1e-9);
    }
};

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TrendSample Line(double t) {
    TrendSample s{};
    for (std::size_t c = 0; c < s.size(); ++c) s[c] = float(std::sin(t / (30.0 + c)) * 10 + c);
    return s;
}

// Microseconds per extraction of the last `span` seconds (the whole run for span 0) at 1000 columns.
double ExtractMicros(const TrendHistory& history, double span) {
    TrendColumns view;
    const double to = history.LastTime();
    const double from = span > 0 ? std::max(history.FirstTime(), to - span) : history.FirstTime();
    constexpr int kRounds = 200;
    const auto start = Clock::now();
    std::size_t columns = 0;
    for (int i = 0; i < kRounds; ++i) {
        history.Extract(from, to, 1000, view);
        columns += view.Size();
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRounds;
    std::printf("    span %-8s %4zu columns  %8.1f us per view\n",
                span == 60 ? "1 min" : span == 600 ? "10 min" : span == 3600 ? "1 h" : "run",
                columns / kRounds, us);
    return us;
}

void Views(const TrendHistory& history, const char* when) {
    std::printf("  after %s (%llu lines):\n", when, static_cast<unsigned long long>(history.Lines()));
    for (double span : {60.0, 600.0, 3600.0, 0.0}) ExtractMicros(history, span);
}

}  // namespace

int main() {
    constexpr double kRate = 100;
    const long rssBefore = MaxRssKb();
    TrendHistory history;
    std::printf("trend history, 13 channels at %.0f lines/s\n", kRate);
    std::printf("  storage: %.1f MB (fixed, allocated at creation)\n", history.MemoryBytes() / 1048576.0);

    double t = 0;
    auto feed = [&](double until) {
        const auto start = Clock::now();
        long lines = 0;
        for (; t < until; t += 1 / kRate, ++lines) history.Add(t, Line(t));
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / std::max(lines, 1L);
    };
    feed(60);
    Views(history, "1 min");
    const double nsPerLine = feed(24 * 3600.0);
    Views(history, "24 h");
    std::printf("  adding a line: %.0f ns\n", nsPerLine);
    std::printf("  process peak RSS growth over the day: %.1f MB (limit 50 MB)\n", (MaxRssKb() - rssBefore) / 1024.0);
    return 0;
}
