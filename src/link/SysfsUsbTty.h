#pragma once
// Finding the kernel's USB-serial ttys and naming them the way the chip library names its
// devices. For /sys/class/tty/ttyUSBn: device/ is the port (latency_timer), device/.. the USB
// interface (bInterfaceNumber), device/../.. the USB device (product, serial, busnum, devpath,
// bNumInterfaces, idVendor, idProduct).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

struct UsbTty {
    std::string ttyName;         // "ttyUSB0"
    std::string description;     // "KM7240 A"
    std::string serialNumber;
    std::uint32_t location = 0;  // 0 when the bus position cannot be expressed
    std::uint32_t id = 0;        // vendor << 16 | product
    unsigned interfaceNumber = 0;
    std::string latencyFile;     // empty when the driver has none
};

// A multi-channel chip (more than one interface) names channel n by appending " A", " B", ...
// to the product; a single-channel chip uses the product as it is.
std::string ChannelDescription(std::string_view product, unsigned interfaceNumber, unsigned interfaceCount);
// Likewise the serial number, with the letter appended directly.
std::string ChannelSerial(std::string_view serial, unsigned interfaceNumber, unsigned interfaceCount);
// The bus number followed by one hex digit per port of the devpath: bus 1, devpath "1.4" gives
// 0x114. 0 when a port number does not fit one digit or the result does not fit 32 bits.
std::uint32_t LocationOf(std::string_view busnum, std::string_view devpath);

// Every ttyUSB under sysfsRoot, in tty number order; ttys whose USB device cannot be read are
// left out.
std::vector<UsbTty> ListUsbTtys(const std::string& sysfsRoot);

}  // namespace kelvara
