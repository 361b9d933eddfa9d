#pragma once
// A USB-serial device reached through a tty: the kernel's /dev/ttyUSBn or a virtual port's
// pseudo-terminal. The chip's operations map onto termios and ioctl; settings a tty cannot take
// (DTR/DSR handshake, event and error characters, event notification) are accepted and ignored,
// as the chip library accepts them. Reads never wait: they return what has arrived.
#include <functional>
#include <memory>
#include <string>

#include "link/Backend.h"

namespace kelvara {

struct TtyPortOptions {
    DeviceIdentity identity;
    std::string latencyFile;                 // the driver's latency_timer in sysfs; empty: none
    std::function<bool()> stillAttached;     // empty: the tty alone tells whether it is there
};

// kFtDeviceNotFound when the path does not open because nothing is there; kFtDeviceNotOpened
// when it is held elsewhere or cannot be set up.
FtStatus OpenTtyPort(const std::string& path, TtyPortOptions options, std::shared_ptr<SerialDevice>* device);

}  // namespace kelvara
