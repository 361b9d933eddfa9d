#pragma once
// The direct-USB backend: a chip that no kernel driver holds, opened through libftdi. The system
// driver asks it last, after the kernel tty and the virtual ports. It looks for chips in sysfs
// first, so that a machine without one never starts libusb, and it leaves alone every channel a
// kernel driver is bound to: that one belongs to the kernel-tty backend, and probing it here
// would tear the tty away from whoever has it open.
#include <cstddef>
#include <memory>
#include <string>

#include "link/Backend.h"
#include "link/libftdi/FtdiCalls.h"

namespace kelvara {

struct DirectUsbOptions {
    std::string sysfsRoot = "/sys";
    std::shared_ptr<FtdiLibrary> library;   // null: the real libftdi
    std::size_t ringBytes = 64 * 1024;
};

// nullptr when there is no USB bus in sysfs or no library to reach it with.
std::unique_ptr<Backend> MakeDirectUsbBackend(DirectUsbOptions options);

}  // namespace kelvara
