#pragma once
// Which chip on the bus an address names, decided from what sysfs says about each chip; pure.
//
// A description names a chip by its USB product string. A chip with several channels (serial
// interfaces) is named per channel by the product string, a space and the channel letter:
// "KM7240 A" is channel A (interface 0) of a chip whose product is "KM7240", "KM7240 B" its
// channel B. A serial number names a channel the same way with the letter appended directly
// ("FT12AB" + "A"). A product or serial equal to the whole address names channel A. The location
// is the bus number followed by one hex digit per port of the chip's port path, the same number
// the kernel-tty backend gives: bus 1, ports 1.4 is 0x114.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/UsbSerialDriver.h"
#include "link/libftdi/FtdiCalls.h"

namespace kelvara {

struct UsbChip {
    std::string sysName;               // the chip's sysfs name, "1-1.4"
    UsbDeviceAddress address;
    std::string product;               // USB product string, may be empty
    std::string serial;                // USB serial number, may be empty
    std::vector<bool> interfaceHeld;   // one per interface: a kernel driver is bound to it

    int ChannelCount() const { return static_cast<int>(interfaceHeld.size()); }
};

struct UsbChipTarget {
    std::size_t chip = 0;   // index into the list that was matched
    int channel = 0;        // 0 = A
};

// "1.4" -> {1, 4}; empty for text that is not a dot-separated list of port numbers 1..255.
std::optional<std::vector<std::uint8_t>> ParsePortPath(std::string_view devpath);

// The location number; empty when a port does not fit one hex digit or the number 32 bits.
std::optional<std::uint32_t> UsbLocation(std::uint8_t bus, const std::vector<std::uint8_t>& ports);

// The channel that `address` names on a chip whose name (product or serial) is `name`:
// the whole name is channel 0, name + separator + letter is that letter's channel. Empty when the
// address names no channel of the chip (also for a letter beyond channelCount, or an empty name).
std::optional<int> ChannelNamed(std::string_view address, std::string_view name,
                                std::string_view separator, int channelCount);

// The first chip and channel the address names in the given mode.
std::optional<UsbChipTarget> MatchUsbChip(const std::vector<UsbChip>& chips, const std::string& address,
                                          std::uint32_t location, OpenMode mode);

// The description and serial number the opened channel answers to: a multi-channel chip's get
// the channel's letter ("KM7240 A", "FT12ABA"), a single-channel chip's are its own strings.
std::string DescriptionOfChannel(const UsbChip& chip, int channel);
std::string SerialOfChannel(const UsbChip& chip, int channel);

}  // namespace kelvara
