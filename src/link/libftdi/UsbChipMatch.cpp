/*
 * Pure helpers between sysfs facts and the addresses a user gives. ParsePortPath and UsbLocation
 * turn a devpath and bus into the location number, ChannelNamed tests a description or serial
 * against one chip's string, and MatchUsbChip applies one of these per mode to each chip in list
 * order, returning the first hit. DescriptionOfChannel and SerialOfChannel build the names back
 * the other way.
 */
#include "link/libftdi/UsbChipMatch.h"

namespace kelvara {
namespace {

constexpr int kMaxChannels = 4;   // the largest chips have channels A to D

std::string WithLetter(const std::string& base, std::string_view separator, int channel) {
    std::string text = base;
    text += separator;
    // Channel 1 gives 'B'; the channel is not range-checked here.
    text += static_cast<char>('A' + channel);
    return text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParsePortPath(std::string_view devpath) {
    std::vector<std::uint8_t> ports;
    std::size_t start = 0;
    // The <= lets a trailing dot yield an empty last part, which is rejected: "1.4." and "" both
    // give none.
    while (start <= devpath.size()) {
        std::size_t dot = devpath.find('.', start);
        std::string_view part = devpath.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // At most three digits, so value cannot overflow before the 1..255 check; "0" and "256"
        // are rejected.
        if (part.empty() || part.size() > 3) return std::nullopt;
        unsigned value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value < 1 || value > 255) return std::nullopt;
        ports.push_back(static_cast<std::uint8_t>(value));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (ports.empty()) return std::nullopt;
    return ports;
}

std::optional<std::uint32_t> UsbLocation(std::uint8_t bus, const std::vector<std::uint8_t>& ports) {
    std::uint64_t location = bus;
    for (std::uint8_t port : ports) {
        if (port > 0xF) return std::nullopt;
        // One hex digit per port: bus 1, ports {1, 4} gives 0x1, then 0x11, then 0x114. A port of
        // 16 or more gives none.
        location = (location << 4) | port;
        // Stops as soon as the value passes 32 bits, which the 64-bit accumulator can hold for one
        // step.
        if (location > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(location);
}

std::optional<int> ChannelNamed(std::string_view address, std::string_view name,
                                std::string_view separator, int channelCount) {
    if (name.empty() || channelCount < 1) return std::nullopt;
    // A whole-name match gives channel 0, whatever the channel count.
    if (address == name) return 0;
    std::size_t prefix = name.size() + separator.size();
    // The address must be exactly name, separator and one letter: "KM7240 B" against "KM7240" with
    // " " gives channel 1.
    if (address.size() != prefix + 1 || address.substr(0, name.size()) != name ||
        address.substr(name.size(), separator.size()) != separator) {
        return std::nullopt;
    }
    int channel = address.back() - 'A';
    // Letters before 'A' go negative and lowercase ones land past 4, so both fail; "KM7240 C" on a
    // two-interface chip gives none.
    if (channel < 0 || channel >= channelCount || channel >= kMaxChannels) return std::nullopt;
    return channel;
}

std::optional<UsbChipTarget> MatchUsbChip(const std::vector<UsbChip>& chips, const std::string& address,
                                          std::uint32_t location, OpenMode mode) {
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const UsbChip& chip = chips[i];
        std::optional<int> channel;
        switch (mode) {
            case kOpenByDescription:
                channel = ChannelNamed(address, chip.product, " ", chip.ChannelCount());
                break;
            case kOpenBySerialNumber:
                channel = ChannelNamed(address, chip.serial, "", chip.ChannelCount());
                break;
            case kOpenByLocation:
                // Location mode ignores the address text, skips chips with no known interface and
                // always picks channel 0; a location that does not fit compares unequal.
                if (chip.ChannelCount() > 0 && UsbLocation(chip.address.bus, chip.address.ports) == location) {
                    channel = 0;
                }
                break;
        }
        // The first chip in list order wins, so a string shared by two chips opens the earlier
        // one.
        if (channel) return UsbChipTarget{i, *channel};
    }
    return std::nullopt;
}

std::string DescriptionOfChannel(const UsbChip& chip, int channel) {
    // An empty product stays empty rather than becoming " A", and a chip with one channel or an
    // unknown count keeps its own string.
    if (chip.product.empty() || chip.ChannelCount() < 2) return chip.product;
    return WithLetter(chip.product, " ", channel);
}

std::string SerialOfChannel(const UsbChip& chip, int channel) {
    if (chip.serial.empty() || chip.ChannelCount() < 2) return chip.serial;
    return WithLetter(chip.serial, "", channel);
}

}  // namespace kelvara
