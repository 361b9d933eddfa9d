// bench_console_paint: from a telemetry line written on the pseudo-terminal to the readout that
// shows it painted, through the whole console: the simulated board on a real pty, the device
// stack, the window's polling loop and its paced readouts, the LED display's paint.
//
// The board (the simulator, its own telemetry switched off once the console's start-up sequence
// is through) writes lines handed to it at a fixed rate; each carries its number in THot
// (100.00 + n / 100), so the T_HOT display's text names the line it shows. The time of a line
// is taken just before it is handed to the board's thread, so the figure includes that thread's
// wake-up as well. Lines a later one overtook before the next paint are never shown on their own:
// the first figure is over the lines shown; the second over every line, up to the first paint of
// it or of a later one (how old the news is that the screen shows).
//
// usage: bench_console_paint [--lines N] [--rate PER_SECOND]      (defaults 3000 at 100/s)
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Simulator.h"
#include "TelemetryLine.h"
#include "link/SystemDriver.h"
#include "platform/DiagLog.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/LedMatrix.h"

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Times each first paint of a line's text, after the display has painted it.
class PaintClock : public QObject {
public:
    PaintClock(LedMatrix* display, const std::vector<std::atomic<long long>>& written)
        : display_(display), written_(written) {}
    std::vector<double> latenciesMs;      // lines shown
    std::vector<double> supersededMs;     // every line, until it or a later one was shown

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != display_ || event->type() != QEvent::Paint) return false;
        display_->removeEventFilter(this);   // deliver the paint itself, then look at the clock
        QApplication::sendEvent(display_, event);
        display_->installEventFilter(this);
        const long long now = NowNs();
        bool ok = false;
        const double shown = display_->text().toDouble(&ok);
        const long long line = ok ? std::llround((shown - 100.0) * 100.0) : 0;
        if (line >= 1 && line < static_cast<long long>(written_.size()) && line > lastLine_) {
            for (long long k = std::max(lastLine_ + 1, 1LL); k <= line; ++k) {
                const long long at = written_[static_cast<std::size_t>(k)].load();
                if (at > 0) supersededMs.push_back((now - at) / 1e6);
            }
            lastLine_ = line;
            const long long at = written_[static_cast<std::size_t>(line)].load();
            if (at > 0) latenciesMs.push_back((now - at) / 1e6);
        }
        return true;
    }

private:
    LedMatrix* display_;
    const std::vector<std::atomic<long long>>& written_;
    long long lastLine_ = 0;
};

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(p * v.size())) - (p > 0 ? 1 : 0));
    return v[k];
}

}  // namespace

int main(int argc, char** argv) {
    int lines = 3000;
    int rate = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0) lines = std::max(1, std::min(9000, std::atoi(argv[i + 1])));
        else if (std::strcmp(argv[i], "--rate") == 0) rate = std::max(1, std::atoi(argv[i + 1]));
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-paint-XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(folder + "/sys");
    kelvara::DiagLog::SetDirectory(folder + "/diag");
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    QApplication app(argc, argv);

    km7240sim::SimulatorOptions options;
    options.portsDirectory = folder + "/ports";
    options.noise = 0;
    km7240sim::Simulator board(options);
    std::string error;
    if (!board.Start(&error)) {
        std::fprintf(stderr, "bench_console_paint: %s\n", error.c_str());
        return 1;
    }
    kelvara::SystemDriverOptions driver;
    driver.sysfsRoot = folder + "/sys";
    driver.portsDirectory = options.portsDirectory;
    driver.directUsb = false;
    auto window = std::make_unique<TfrmMainTessel>(
        [driver] { return std::make_unique<TTesselDevice>(kelvara::MakeSystemDriver(driver)); });
    window->show();

    const bool started = ProcessEventsUntil(
        [&] { return board.Commands().Size() >= 7 && window->CommandsInFlight() == 0 && window->T_HOT->isVisible(); },
        30000);
    if (!started) {
        std::fprintf(stderr, "bench_console_paint: the console did not connect and start\n");
        return 1;
    }
    board.ModifyBoard([](km7240sim::BoardState& b) { b.settings.telemetryMask = 0; });
    ProcessEventsUntil([] { return false; }, 300);   // a line already under way comes in

    std::vector<std::atomic<long long>> written(static_cast<std::size_t>(lines) + 1);
    PaintClock clock(window->T_HOT, written);
    window->T_HOT->installEventFilter(&clock);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        km7240sim::TelemetrySample sample;
        sample.reading.uInput = 24.0;
        const auto period = std::chrono::nanoseconds(1000000000LL / rate);
        auto next = Clock::now();
        for (int i = 1; i <= lines; ++i) {
            sample.time = static_cast<std::uint32_t>(i);
            sample.reading.tHot = 100.0 + i * 0.01;
            const std::string line = km7240sim::FormatTelemetryLine(sample, km7240sim::kFullTelemetryMask);
            std::this_thread::sleep_until(next);
            next += period;
            written[static_cast<std::size_t>(i)] = NowNs();
            board.Inject(line);
        }
        writing = false;
    });
    ProcessEventsUntil([&] { return !writing.load(); }, lines * 1000 / rate + 60000);
    ProcessEventsUntil([] { return false; }, 500);   // the last line's paint
    writer.join();
    window->T_HOT->removeEventFilter(&clock);

    const std::vector<double>& l = clock.latenciesMs;
    const std::vector<double>& a = clock.supersededMs;
    std::printf("written to painted, %d lines at %d/s: %zu shown (%.1f paints/s), p50 %.1f ms, p90 %.1f ms, "
                "p99 %.1f ms, max %.1f ms\n",
                lines, rate, l.size(), l.size() * static_cast<double>(rate) / lines, Percentile(l, 0.5),
                Percentile(l, 0.9), Percentile(l, 0.99), l.empty() ? 0.0 : *std::max_element(l.begin(), l.end()));
    std::printf("written to painted or overtaken by a painted line, every line: %zu of %d, p50 %.1f ms, p99 %.1f ms, "
                "max %.1f ms\n",
                a.size(), lines, Percentile(a, 0.5), Percentile(a, 0.99),
                a.empty() ? 0.0 : *std::max_element(a.begin(), a.end()));
    window.reset();
    board.Stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return l.empty() ? 1 : 0;
}
