#pragma once
// The whole main window against the simulated board on a real pseudo-terminal, in a temporary
// folder of its own: the simulator registers its port there and the window's driver looks only
// there (no real USB device may answer instead). Shown and exposed once Start() returns true.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <functional>
#include <memory>
#include <string>

#include "Simulator.h"
#include "ui/uMainTessel.h"

class WindowOnSimulator {
public:
    explicit WindowOnSimulator(km7240sim::SimulatorOptions options = QuietBoard());
    ~WindowOnSimulator();   // the window first (it holds the link), then the board, then the folder
    WindowOnSimulator(const WindowOnSimulator&) = delete;
    WindowOnSimulator& operator=(const WindowOnSimulator&) = delete;

    // A board with exact readings (no noise).
    static km7240sim::SimulatorOptions QuietBoard();

    // Starts the board, makes the window, lets `prepare` set it up (dialogs, locale) before it is
    // shown, and shows it. False with the reason in *error.
    bool Start(std::string* error, const std::function<void(TfrmMainTessel&)>& prepare = {});

    // False: the board is unplugged before the window starts looking for it.
    bool boardAtStart = true;

    TfrmMainTessel& Window() { return *window_; }
    km7240sim::Simulator& Board() { return *simulator_; }
    const std::string& Folder() const { return directory_; }

    // Saves a picture of the window as <name>.png into $KELVARA_SCREENSHOT_DIR, when set (run under
    // Xvfb with QT_QPA_PLATFORM=xcb for a look at the window as the operator sees it).
    void Screenshot(const char* name);

private:
    km7240sim::SimulatorOptions options_;
    std::string directory_;
    std::unique_ptr<km7240sim::Simulator> simulator_;
    std::unique_ptr<TfrmMainTessel> window_;
};
