// soak_device: the console's device stack alone, for the soak's side-by-side baseline. It
// connects a TTesselDevice to the board registered in --ports-dir exactly as the console does,
// sends the console's start-up commands after every connection, and takes the received lines as
// the window does, but shows nothing: what it costs is what the window adds nothing to.
//
// usage: soak_device --ports-dir DIR
// Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "Advanced/Device/Tessel_device.h"
#include "link/SystemDriver.h"

int main(int argc, char** argv) {
    std::string ports;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--ports-dir" && i + 1 < argc) {
            ports = argv[++i];
        } else {
            std::fprintf(stderr, "usage: soak_device --ports-dir DIR\n");
            return 2;
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kelvara::SystemDriverOptions options;
    options.portsDirectory = ports;
    options.directUsb = false;
    TTesselDevice device(kelvara::MakeSystemDriver(options));
    device.KeepLines(10000);   // as the window keeps them for its debug page
    device.SetConnectionType(ctDirectFTDI_ByDescriptor);

    // Woken as the window is: by the device's change notifier, and by a stop signal.
    std::mutex mutex;
    std::condition_variable wake;
    bool changed = false;
    bool stop = false;
    std::thread stopper([&] {
        int signal = 0;
        ::sigwait(&stopSignals, &signal);
        std::lock_guard lock(mutex);
        stop = true;
        wake.notify_all();
    });
    device.SetChangeNotifier([&] {
        std::lock_guard lock(mutex);
        changed = true;
        wake.notify_all();
    });

    unsigned long long lines = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop || changed; });
            if (stop) break;
            changed = false;
        }
        if (device.AfterConnect.IsSet()) {
            device.AfterConnect.Reset();
            for (const char* command : {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff"}) {
                device.SendCommand(command);
            }
        }
        if (device.LineQueued.IsSet()) {
            device.LineQueued.Reset();
            lines += device.TakeLines().size();
        }
        for (kelvara::Signal* s : {&device.ValuesUpdated, &device.LoadReported, &device.PCModeSignal,
                                   &device.CurrentLevelSignal, &device.LinkAlive, &device.LinkLost,
                                   &device.BeforeConnect, &device.BeforeDisconnect, &device.AfterDisconnect}) {
            s->Reset();
        }
    }
    device.SetChangeNotifier(nullptr);
    stopper.join();
    device.Disconnect();
    std::printf("soak_device: lines taken %llu\n", lines);
    return 0;
}
