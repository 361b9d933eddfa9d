#pragma once
// Plug events: what the system says when a device may have been attached or removed, so that the
// link monitor connects on the event instead of waiting for its next check. A source is a
// descriptor that turns readable when it has something to say; the monitor's check stays the
// fallback for every kind of device that no source covers (or when a source cannot be set up).
#include <functional>
#include <memory>
#include <string>

namespace kelvara {

class PlugEventSource {
public:
    virtual ~PlugEventSource() = default;

    // Turns readable (poll) when events are pending.
    virtual int Descriptor() const = 0;
    // Reads every pending event without blocking; true when one of them may concern a device.
    virtual bool Drain() = 0;
};

// Files "*.port" appearing in or leaving `folder` (inotify). A folder that does not exist yet is
// waited for through its nearest existing parent. Null when inotify cannot be set up.
std::unique_ptr<PlugEventSource> MakePortFolderWatch(const std::string& folder);

// The kernel's device events after udev has handled them (so a new tty node already has its
// group), for one subsystem ("tty") and, when not null, one device type ("usb_device"). Null
// when the build has no libudev or the monitor cannot be set up.
std::unique_ptr<PlugEventSource> MakeUdevWatch(const char* subsystem, const char* deviceType);

}  // namespace kelvara
