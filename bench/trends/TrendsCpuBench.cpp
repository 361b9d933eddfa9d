// What the trends window and the continuous recording cost at 100 lines/s, apart from the rest of
// the console (whose readouts are measured by bench/soak): a feed published at 100 lines/s from a
// thread of its own, the trend history collecting it, then in turn the trends window shown at each
// span, and the recording on. CPU time of the whole process over each phase, in % of one core.
// Then the cost of one frame of the window alone: the main thread's CPU time over a run of
// forced refreshes, each drawn and painted (what the refresh timer does while following).
// usage: QT_QPA_PLATFORM=offscreen bench_trends_cpu [SECONDS_PER_PHASE]
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Advanced/Device/TelemetryFeed.h"
#include "measure/ContinuousRecorder.h"
#include "measure/TrendCollector.h"
#include "ui/trends/TrendsWindow.h"

using namespace kelvara;

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs the event loop for `seconds` and returns the process's CPU share over it.
double Phase(double seconds) {
    const double cpu = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (CpuSeconds() - cpu) / (wall.elapsed() / 1000.0);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Milliseconds of this thread's CPU per frame, over `frames` refreshes each drawn and painted.
double FrameMs(ui::TrendsWindow& window, int frames) {
    window.SetPaused(true);  // the timer's own frames stay out of the count
    const double cpu = ThreadCpuSeconds();
    for (int i = 0; i < frames; ++i) {
        window.Refresh();
        window.repaint();
        QCoreApplication::processEvents();
    }
    const double ms = 1000.0 * (ThreadCpuSeconds() - cpu) / frames;
    window.SetPaused(false);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;

    TelemetryFeed feed;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> published{0};
    std::thread board([&] {
        auto next = std::chrono::steady_clock::now();
        for (std::uint32_t i = 0; !stop; ++i) {
            TelemetrySnapshot s;
            s.Time = i * 10;
            s.THot = 150 + 5 * std::sin(i / 500.0f);
            s.TCold = 20 + std::sin(i / 300.0f);
            s.TSetPointHot = 150;
            s.TSetPointCold = 20;
            s.QHot = 100 + std::sin(i / 50.0f);
            s.QCold = 90;
            s.UGen = 4 + 0.1f * std::sin(i / 20.0f);
            s.IGen = 1.5f;
            s.PowerGen = s.UGen * s.IGen;
            s.PowerLoad = s.PowerGen * 0.9f;
            s.EfficiencyGen = 6;
            s.EfficiencyLoad = 90;
            s.TelemetryMask = 0x87FF;
            feed.Publish(s);
            ++published;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    measure::TrendCollector collector(feed);
    std::printf("trends window and recording, 100 lines/s, %.0f s per phase, %% of one core (whole process)\n", seconds);
    std::printf("  feed + trend history only             %5.2f %%\n", Phase(seconds));

    ui::TrendsWindow window(collector);
    window.resize(1000, 820);
    window.show();
    const std::pair<const char*, double> spans[] = {{"1 min", 60}, {"10 min", 600}, {"run", 0}};
    for (const auto& [name, span] : spans) {
        window.SetSpan(span);
        std::printf("  + trends window, span %-6s          %5.2f %%\n", name, Phase(seconds));
    }
    window.SetSpan(60);
    std::printf("  one frame of the window, span 1 min   %5.2f ms of the GUI thread's CPU\n", FrameMs(window, 200));

    measure::ContinuousRecorder recorder(feed);
    measure::RecordingOptions options;
    options.path = QDir::temp().filePath(QStringLiteral("kelvara-trends-cpu.ztxt")).toStdString();
    std::string error;
    if (!recorder.Start(options, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    window.SetSpan(60);
    std::printf("  + trends window (1 min) and recording  %5.2f %%\n", Phase(seconds));
    window.hide();
    std::printf("  + recording, trends window closed     %5.2f %%\n", Phase(seconds));
    recorder.Stop();
    const auto status = recorder.Status();
    std::printf("  recorded %llu rows of %llu lines published while recording\n",
                static_cast<unsigned long long>(status.rowsWritten), static_cast<unsigned long long>(status.linesSeen));
    std::remove(options.path.c_str());
    stop = true;
    board.join();
    return 0;
}
