#pragma once
// The console's device stack and the simulated board on a real pseudo-terminal, in a private
// folder (virtual ports, an empty sysfs so no real board can answer, the diagnostic log).
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Advanced/Device/Tessel_device.h"
#include "Simulator.h"
#include "link/SystemDriver.h"
#include "platform/DiagLog.h"

namespace kelvara::evidence {

class SimulatedBench {
public:
    SimulatedBench() = default;
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;
    ~SimulatedBench() { Close(); }

    // Starts the board (exact readings unless noise is given) and creates the device; `prepare`
    // runs on the device before its link settings are made, so that a notifier sees the first
    // connection too; `configure`, when given, changes the board's options before it starts.
    template <typename Prepare>
    bool Open(std::uint64_t seed, Prepare prepare, std::string* error,
              const std::function<void(km7240sim::SimulatorOptions&)>& configure = {}) {
        char pattern[] = "/tmp/km7240-evidence-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            *error = "no temporary folder";
            return false;
        }
        directory = pattern;
        std::filesystem::create_directories(directory + "/sys");
        DiagLog::SetDirectory(directory + "/diag");

        km7240sim::SimulatorOptions options;
        options.portsDirectory = directory + "/ports";
        options.noise = 0;
        options.seed = seed;
        if (configure) configure(options);
        simulator = std::make_unique<km7240sim::Simulator>(options);
        if (!simulator->Start(error)) return false;

        SystemDriverOptions driver;
        driver.sysfsRoot = directory + "/sys";
        driver.portsDirectory = options.portsDirectory;
        driver.directUsb = false;
        device = std::make_unique<TTesselDevice>(MakeSystemDriver(driver));
        prepare(*device);
        device->SetConnectionType(ctDirectFTDI_ByDescriptor);
        return true;
    }

    void Close() {
        if (device) device->SetChangeNotifier(nullptr);
        device.reset();
        simulator.reset();
        if (directory.empty()) return;
        DiagLog::SetDirectory({});
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
        directory.clear();
    }

    std::string directory;
    std::unique_ptr<km7240sim::Simulator> simulator;
    std::unique_ptr<TTesselDevice> device;
};

}  // namespace kelvara::evidence
