/*
 * Runs a simulated board and the main window inside one fresh temporary folder. Start makes the
 * folder and starts the simulator with its ports directory there, unplugging the board if asked.
 * It then builds the window with a driver that looks only at that folder's sys and ports
 * directories, with direct USB off. `prepare` runs before the window is shown. The destructor
 * undoes this in reverse: window, board, folder.
 */
#include "WindowOnSimulator.h"

#include <stdlib.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "link/SystemDriver.h"

km7240sim::SimulatorOptions WindowOnSimulator::QuietBoard() {
    km7240sim::SimulatorOptions options;
    options.noise = 0;
    return options;
}

WindowOnSimulator::WindowOnSimulator(km7240sim::SimulatorOptions options) : options_(std::move(options)) {}

// The window goes first because it holds the link to the board's port. remove_all takes an
// error_code, so a failure cannot throw from the destructor.
WindowOnSimulator::~WindowOnSimulator() {
    window_.reset();
    if (simulator_) simulator_->Stop();
    simulator_.reset();
    if (!directory_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(directory_, ec);
    }
}

bool WindowOnSimulator::Start(std::string* error, const std::function<void(TfrmMainTessel&)>& prepare) {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/kelvara-window-XXXXXX";
    if (!::mkdtemp(pattern)) {
        *error = "no temporary folder";
        return false;
    }
    directory_ = pattern;
    std::filesystem::create_directories(directory_ + "/sys");
    options_.portsDirectory = directory_ + "/ports";
    simulator_ = std::make_unique<km7240sim::Simulator>(options_);
    if (!simulator_->Start(error)) return false;
    if (!boardAtStart && !simulator_->Unplug()) {
        *error = "the board could not be unplugged";
        return false;
    }

    kelvara::SystemDriverOptions driver;
    driver.sysfsRoot = directory_ + "/sys";
    driver.portsDirectory = options_.portsDirectory;
    driver.directUsb = false;
    window_ = std::make_unique<TfrmMainTessel>(
        [driver] { return std::make_unique<TTesselDevice>(kelvara::MakeSystemDriver(driver)); });
    if (prepare) prepare(*window_);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) {
        *error = "the window was never exposed";
        return false;
    }
    return true;
}

void WindowOnSimulator::Screenshot(const char* name) {
    if (const char* shots = std::getenv("KELVARA_SCREENSHOT_DIR"))
        window_->grab().save(QString::fromLocal8Bit(shots) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}
