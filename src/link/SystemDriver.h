#pragma once
// The driver the console uses on a real machine: one handle table in front of the backends,
// asked in this order when a device is opened: the kernel tty (/dev/ttyUSB*, found through sysfs),
// the virtual ports, then direct USB when the build has it.
#include <memory>
#include <string>
#include <vector>

#include "link/Backend.h"
#include "link/UsbSerialDriver.h"

namespace kelvara {

struct SystemDriverOptions {
    std::string sysfsRoot = "/sys";     // tests point these at a fake tree
    std::string devRoot = "/dev";
    std::string portsDirectory;         // empty: VirtualPortsDirectory()
    bool directUsb = true;              // false keeps the direct-USB backend out even when built
    bool plugEvents = true;             // false: no plug events, the link monitor's check alone
};

std::shared_ptr<UsbSerialDriver> MakeSystemDriver(const SystemDriverOptions& options = {});

// The handle table over any list of backends, asked in the order given.
std::shared_ptr<UsbSerialDriver> MakeCompositeDriver(std::vector<std::unique_ptr<Backend>> backends,
                                                     bool plugEvents = true);

std::unique_ptr<Backend> MakeKernelTtyBackend(const std::string& sysfsRoot, const std::string& devRoot);
std::unique_ptr<Backend> MakeVirtualPortBackend(const std::string& portsDirectory);

}  // namespace kelvara
