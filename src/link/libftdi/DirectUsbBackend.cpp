/*
 * Opens a USB-serial chip channel through libftdi. It lists the chips in sysfs, picks the one that
 * matches the address, and refuses a channel that a kernel driver holds. It then makes a library
 * context, selects the channel's interface, opens the chip and wraps it in a DirectUsbDevice with
 * the configured ring size. Open failures are logged once for each distinct chip and status. A
 * successful open forgets the last failure, so the same failure is logged again after it.
 */
#include "link/libftdi/DirectUsbBackend.h"

#include <mutex>
#include <string>

#include "link/libftdi/DirectUsbDevice.h"
#include "link/libftdi/UsbChipDirectory.h"
#include "link/libftdi/UsbChipMatch.h"
#include "link/PlugEvents.h"
#include "platform/DiagLog.h"

namespace kelvara {
namespace {

class DirectUsbBackend final : public Backend {
public:
    explicit DirectUsbBackend(DirectUsbOptions options) : options_(std::move(options)) {}

    const char* Name() const override { return "direct USB"; }

    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode,
                  std::shared_ptr<SerialDevice>* device) override {
        if (device == nullptr) return kFtInvalidParameter;
        std::vector<UsbChip> chips = ListUsbSerialChips(options_.sysfsRoot);
        auto target = MatchUsbChip(chips, address, location, mode);
        if (!target) return kFtDeviceNotFound;
        const UsbChip& chip = chips[target->chip];
        // target->channel indexes the chip's per-channel flags of interfaces bound to a kernel
        // driver.
        if (chip.interfaceHeld[static_cast<std::size_t>(target->channel)]) {
            // A kernel driver has this channel: the tty backend's, or another program's.
            return kFtDeviceNotOpened;
        }

        std::unique_ptr<FtdiContext> context = options_.library->NewContext();
        if (!context) return kFtInsufficientResources;
        int result = context->SetInterface(target->channel);
        // The interface has to be chosen before the device is opened; if choosing it failed, the
        // open is skipped and the failure is reported.
        if (result >= 0) result = context->OpenDevice(chip.address);
        if (result < 0) {
            ReportOpenFailure(chip, result);
            return kFtDeviceNotOpened;
        }

        DirectUsbIdentity identity;
        identity.description = DescriptionOfChannel(chip, target->channel);
        identity.serial = SerialOfChannel(chip, target->channel);
        // Example: vendor 0x1234 and product 0x5678 give the id 0x12345678.
        identity.id = (static_cast<std::uint32_t>(chip.address.vendorId) << 16) | chip.address.productId;
        *device = std::make_shared<DirectUsbDevice>(std::move(context), identity, options_.ringBytes);
        DiagLog::SendValue("Direct USB: opened", chip.sysName + " " + identity.description);
        std::lock_guard guard(failureMutex_);
        lastFailure_.clear();
        return kFtOk;
    }

    // Only the real sysfs has a kernel behind it that sends events.
    std::unique_ptr<PlugEventSource> WatchPlugEvents() override {
        // A sysfs root other than "/sys" returns no watch, and the link monitor then relies on its
        // periodic check.
        return options_.sysfsRoot == "/sys" ? MakeUdevWatch("usb", "usb_device") : nullptr;
    }

private:
    // The link monitor retries every 500 ms; one line per chip and cause is enough.
    void ReportOpenFailure(const UsbChip& chip, int result) {
        // The chip's sysName and the status together are the key compared with the last logged
        // failure.
        std::string what = chip.sysName + " status " + std::to_string(result);
        std::lock_guard guard(failureMutex_);
        if (what == lastFailure_) return;
        lastFailure_ = what;
        DiagLog::SendValue("Direct USB: the chip is there but cannot be opened (USB device permissions?)", what);
    }

    DirectUsbOptions options_;
    std::mutex failureMutex_;
    std::string lastFailure_;
};

}  // namespace

std::unique_ptr<Backend> MakeDirectUsbBackend(DirectUsbOptions options) {
    if (!options.library) options.library = MakeLibftdi();
    // The library is made first when none is given. A missing library or a sysfs without a USB bus
    // yields no backend.
    if (!options.library || !HasUsbBus(options.sysfsRoot)) return nullptr;
    return std::make_unique<DirectUsbBackend>(std::move(options));
}

// Default options: the real sysfs, the real libftdi and a 64 KiB ring.
std::unique_ptr<Backend> MakeDirectUsbBackend() { return MakeDirectUsbBackend(DirectUsbOptions{}); }

}  // namespace kelvara
