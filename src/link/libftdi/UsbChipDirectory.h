#pragma once
// The chips of our USB vendor that sysfs lists, with their strings, their place on the bus and
// whether a kernel driver holds each interface. Reading sysfs opens no USB device and sends
// nothing over the bus, so looking costs next to nothing and disturbs no driver; a machine
// without such a chip stops after one directory listing and one small file per USB device.
#include <cstdint>
#include <string>
#include <vector>

#include "link/libftdi/UsbChipMatch.h"

namespace kelvara {

inline constexpr std::uint16_t kUsbSerialChipVendorId = 0x0403;

// sysfsRoot is "/sys" on a real machine; tests pass a fake tree. Chips whose bus number or port
// path cannot be read are left out.
std::vector<UsbChip> ListUsbSerialChips(const std::string& sysfsRoot);

// True when sysfs lists a USB bus at all.
bool HasUsbBus(const std::string& sysfsRoot);

}  // namespace kelvara
