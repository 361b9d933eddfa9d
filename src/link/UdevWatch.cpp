// The kernel's device events through libudev's monitor: a USB-serial chip bound to its kernel
// driver makes a "tty" device, one that no driver holds shows as a "usb_device".
#include "link/PlugEvents.h"

#ifdef KELVARA_HAVE_LIBUDEV
#include <libudev.h>

#include <cstring>
#endif

namespace kelvara {

#ifdef KELVARA_HAVE_LIBUDEV
namespace {

class UdevWatch final : public PlugEventSource {
public:
    UdevWatch(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
    ~UdevWatch() override {
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }
    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

    int Descriptor() const override { return udev_monitor_get_fd(monitor_); }

    bool Drain() override {
        bool relevant = false;
        // The monitor's socket does not block: null once nothing is pending.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(device);
            if (action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0 ||
                                      std::strcmp(action, "bind") == 0 || std::strcmp(action, "unbind") == 0))
                relevant = true;
            udev_device_unref(device);
        }
        return relevant;
    }

private:
    udev* const context_;
    udev_monitor* const monitor_;
};

}  // namespace

std::unique_ptr<PlugEventSource> MakeUdevWatch(const char* subsystem, const char* deviceType) {
    udev* context = udev_new();
    if (context == nullptr) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, deviceType) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor != nullptr) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevWatch>(context, monitor);
}

#else

std::unique_ptr<PlugEventSource> MakeUdevWatch(const char*, const char*) { return nullptr; }

#endif

}  // namespace kelvara
