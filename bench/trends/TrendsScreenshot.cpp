// The trends window after some minutes of a changing bench, saved as a PNG: the console (main
// window, default device) against the simulator that scripts/screenshot-trends starts, the HOT
// setpoint raised and later lowered, and a load sweep over all 256 steps in between, sent over the
// device as the console's own commands. Usage: trends_screenshot OUT.png [SECONDS_PER_PHASE]
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "ui/trends/TrendsWindow.h"
#include "ui/uMainTessel.h"

namespace {

void Send(TTesselDevice& device, const std::string& command) {
    if (!device.SendCommand(command.c_str())) std::fprintf(stderr, "trends_screenshot: \"%s\" not confirmed\n", command.c_str());
}

void Pause(double seconds, const std::atomic<bool>& quit) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!quit && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: trends_screenshot OUT.png [SECONDS_PER_PHASE]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const double phase = argc > 2 ? std::atof(argv[2]) : 40;

    TfrmMainTessel window;
    window.show();
    std::atomic<bool> quit{false}, scriptDone{false};
    std::thread script;

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        TTesselDevice* device = window.Session() ? &window.Session()->Device() : nullptr;
        if (!script.joinable() && device && device->Connected()) {
            window.btTrendsClick();
            window.Trends()->resize(1100, 860);
            window.Trends()->SetSpan(0);
            script = std::thread([&, device] {
                Pause(5, quit);  // the start-up commands are through
                Send(*device, "02 2 87FF");   // 50 lines a second
                Pause(phase, quit);
                Send(*device, "30 0 , 180");
                Pause(phase, quit);
                for (int step = 0; step <= 255 && !quit; step += 3) {
                    Send(*device, step == 0 ? "06 0 2 20 00" : "06 0 2 00 " + [&] {
                        char hex[4];
                        std::snprintf(hex, sizeof hex, "%02X", step);
                        return std::string(hex);
                    }());
                    Pause(phase / 40, quit);
                }
                Send(*device, "06 0 2 20 00");
                Pause(phase / 2, quit);
                Send(*device, "30 0 , 120");
                Pause(phase, quit);
                scriptDone = true;
            });
        }
        if (scriptDone) {
            poll.stop();
            window.Trends()->SetSpan(0);
            window.Trends()->Refresh();
            // The cursor in the middle of the sweep.
            window.Trends()->CursorAt(5 + phase * 2.5 + phase / 2);
            QTimer::singleShot(500, &window, [&] {
                const bool saved = window.Trends()->grab().save(out);
                std::fprintf(stderr, "trends_screenshot: %s %s\n", saved ? "saved" : "could not save", argv[1]);
                app.exit(saved ? 0 : 1);
            });
        }
    });
    poll.start(200);
    const int result = app.exec();
    quit = true;
    if (script.joinable()) script.join();
    return result;
}
