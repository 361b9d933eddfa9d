// The kernel's own USB-serial driver: the chip is already bound to /dev/ttyUSBn, found through
// sysfs and driven as a tty.
#include <utility>

#include "link/DeviceAddress.h"
#include "link/PermissionHint.h"
#include "link/PlugEvents.h"
#include "link/SysfsUsbTty.h"
#include "link/SystemDriver.h"
#include "link/TtyPort.h"

namespace kelvara {
namespace {

// Reads the device list from sysfsRoot_ and opens the matching node under devRoot_, scanning sysfs
// again on every Open.
class KernelTtyBackend final : public Backend {
public:
    KernelTtyBackend(std::string sysfsRoot, std::string devRoot)
        : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

    const char* Name() const override { return "kernel tty"; }

    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode,
                  std::shared_ptr<SerialDevice>* device) override {
        FtStatus result = kFtDeviceNotFound;
        // Every matching tty is tried in listing order, and the first one that opens is returned.
        for (const UsbTty& tty : ListUsbTtys(sysfsRoot_)) {
            if (!AddressMatches(address, location, mode, tty.description, tty.serialNumber, tty.location))
                continue;
            TtyPortOptions options;
            options.identity = MakeDeviceIdentity(kDeviceTypeKernelTty, tty.id, tty.serialNumber, tty.description);
            options.latencyFile = tty.latencyFile;
            // The node path joins devRoot_ and the tty name with a slash: /dev and ttyUSB0 give
            // /dev/ttyUSB0.
            const FtStatus status = OpenTtyPort(devRoot_ + "/" + tty.ttyName, std::move(options), device);
            if (status == kFtOk)
                return kFtOk;
            // kFtDeviceNotOpened triggers a permission probe of the node, which reports at most
            // once per path.
            if (status == kFtDeviceNotOpened)
                ReportTtyPermissionProblem(devRoot_ + "/" + tty.ttyName, tty.description);
            // The first status other than not-found is kept, so an empty or non-matching list
            // yields kFtDeviceNotFound.
            result = BetterFailure(result, status);
        }
        return result;
    }

    // Only the real sysfs has a kernel behind it that sends events.
    std::unique_ptr<PlugEventSource> WatchPlugEvents() override {
        // Any other root gives null, leaving this backend without plug events.
        return sysfsRoot_ == "/sys" ? MakeUdevWatch("tty", nullptr) : nullptr;
    }

private:
    const std::string sysfsRoot_;
    const std::string devRoot_;
};

}  // namespace

std::unique_ptr<Backend> MakeKernelTtyBackend(const std::string& sysfsRoot, const std::string& devRoot) {
    return std::make_unique<KernelTtyBackend>(sysfsRoot, devRoot);
}

}  // namespace kelvara
