/*
 * Finds the vendor's chips by reading sysfs only. ListUsbSerialChips takes the device folder's
 * entries once, keeps device folders whose idVendor matches and whose bus and port path parse,
 * then marks each of their interface folders that has a driver entry as held, and sorts the result
 * by sysfs name. Every attribute goes through ReadAttribute and ParseNumber, so a missing or
 * malformed file gives no value, never an error. HasUsbBus only checks that the devices folder
 * exists.
 */
#include "link/libftdi/UsbChipDirectory.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

std::string DevicesFolder(const std::string& sysfsRoot) { return sysfsRoot + "/bus/usb/devices"; }

// A sysfs attribute without its trailing line break; empty when missing.
std::string ReadAttribute(const fs::path& folder, const char* name) {
    std::ifstream in(folder / name);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Leading spaces are skipped and trailing text rejected: " 1f" in base 16 gives 31, "1f x" gives
// none, and an empty or all-space text gives none.
std::optional<unsigned> ParseNumber(std::string text, int base) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    unsigned value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Interface folders are named "<device>:<configuration>.<interface>".
std::optional<unsigned> InterfaceNumberOf(const std::string& entry, const std::string& device) {
    // For device "1-1.4", entry "1-1.4:1.0" passes, while "1-1.40" fails because the character
    // after the name is not ':'.
    if (entry.size() <= device.size() + 1 || entry.compare(0, device.size(), device) != 0 ||
        entry[device.size()] != ':') {
        return std::nullopt;
    }
    std::size_t dot = entry.rfind('.');
    // The last dot must come after the device name: "1-1.4:1" has its last dot inside "1-1.4" and
    // gives none.
    if (dot == std::string::npos || dot < device.size()) return std::nullopt;
    return ParseNumber(entry.substr(dot + 1), 10);
}

std::optional<UsbChip> ReadChip(const fs::path& folder, const std::string& name) {
    auto vendor = ParseNumber(ReadAttribute(folder, "idVendor"), 16);
    // Other vendors' devices are dropped after reading only idVendor.
    if (!vendor || *vendor != kUsbSerialChipVendorId) return std::nullopt;
    auto product = ParseNumber(ReadAttribute(folder, "idProduct"), 16);
    auto bus = ParseNumber(ReadAttribute(folder, "busnum"), 10);
    auto ports = ParsePortPath(ReadAttribute(folder, "devpath"));
    // Range checks come before narrowing to the 16- and 8-bit fields.
    if (!product || *product > 0xFFFF || !bus || *bus > 0xFF || !ports) return std::nullopt;

    UsbChip chip;
    chip.sysName = name;
    chip.address.vendorId = static_cast<std::uint16_t>(*vendor);
    chip.address.productId = static_cast<std::uint16_t>(*product);
    chip.address.bus = static_cast<std::uint8_t>(*bus);
    chip.address.ports = *ports;
    chip.product = ReadAttribute(folder, "product");
    chip.serial = ReadAttribute(folder, "serial");
    // One false entry per declared interface, capped at 32; a missing or larger count leaves the
    // list empty, to be grown by the interface folders found below.
    if (auto count = ParseNumber(ReadAttribute(folder, "bNumInterfaces"), 10); count && *count <= 32) {
        chip.interfaceHeld.assign(*count, false);
    }
    return chip;
}

}  // namespace

bool HasUsbBus(const std::string& sysfsRoot) {
    std::error_code ec;
    return fs::is_directory(DevicesFolder(sysfsRoot), ec);
}

std::vector<UsbChip> ListUsbSerialChips(const std::string& sysfsRoot) {
    std::vector<UsbChip> chips;
    std::error_code ec;
    fs::directory_iterator it(DevicesFolder(sysfsRoot), ec);
    if (ec) return chips;
    std::vector<std::string> names;
    // All names are gathered first so each device can search the whole listing for its interface
    // folders.
    for (const auto& entry : it) names.push_back(entry.path().filename().string());

    for (const std::string& name : names) {
        // Devices only: interfaces carry a ':' and root hubs are called "usbN".
        if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0) continue;
        auto chip = ReadChip(fs::path(DevicesFolder(sysfsRoot)) / name, name);
        if (!chip) continue;
        for (const std::string& other : names) {
            auto number = InterfaceNumberOf(other, name);
            // Interface numbers of 32 or more are ignored, matching the cap above.
            if (!number || *number >= 32) continue;
            // Grows the list when an interface folder exceeds the declared count, so interfaceHeld
            // always covers every interface seen.
            if (chip->interfaceHeld.size() <= *number) chip->interfaceHeld.resize(*number + 1, false);
            // A driver entry means a kernel driver is bound; an error from exists counts as not
            // held.
            if (fs::exists(fs::path(DevicesFolder(sysfsRoot)) / other / "driver", ec)) {
                chip->interfaceHeld[*number] = true;
            }
        }
        chips.push_back(std::move(*chip));
    }
    // Directory order is arbitrary; a stable order makes "the first match" mean the same each time.
    std::sort(chips.begin(), chips.end(), [](const UsbChip& a, const UsbChip& b) { return a.sysName < b.sysName; });
    return chips;
}

}  // namespace kelvara
