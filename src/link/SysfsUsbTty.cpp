/*
 * Walks sysfs class/tty for ttyUSB entries and resolves each one's device link to its USB
 * interface and USB device directories. From their attribute files it builds a UsbTty per tty,
 * with a channel-lettered description and serial, a packed bus location and a vendor/product id.
 * Attribute text is trimmed of whitespace, and a number must use up all of that text. Missing or
 * malformed numbers fall back to fixed defaults. The list is sorted by the number after "ttyUSB".
 */
#include "link/SysfsUsbTty.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::string(Trim(text.str()));
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, int base) {
    text = Trim(text);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Trailing garbage such as "12x", or a value too large for 32 bits, gives nullopt rather than
    // a partial number.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::uint32_t NumberAttribute(const fs::path& file, int base, std::uint32_t fallback) {
    const auto text = ReadAttribute(file);
    const auto value = text ? ParseNumber(*text, base) : std::nullopt;
    return value.value_or(fallback);
}

// ttyUSB2 before ttyUSB10.
std::uint32_t TtyNumber(const std::string& name) {
    // substr(6) skips "ttyUSB", so "ttyUSB10" gives 10; a name with no valid number after the
    // prefix sorts last as UINT32_MAX.
    return ParseNumber(std::string_view(name).substr(6), 10).value_or(UINT32_MAX);
}

std::string ChannelSuffix(unsigned interfaceNumber, unsigned interfaceCount) {
    // Interfaces 0..25 map to the letters A..Z, so interface 1 of 2 gives "B". A single-interface
    // device, or an interface past 25, gets no suffix.
    if (interfaceCount <= 1 || interfaceNumber >= 26)
        return {};
    return std::string(1, static_cast<char>('A' + interfaceNumber));
}

}  // namespace

std::string ChannelDescription(std::string_view product, unsigned interfaceNumber, unsigned interfaceCount) {
    const std::string suffix = ChannelSuffix(interfaceNumber, interfaceCount);
    return suffix.empty() ? std::string(product) : std::string(product) + " " + suffix;
}

std::string ChannelSerial(std::string_view serial, unsigned interfaceNumber, unsigned interfaceCount) {
    return std::string(serial) + ChannelSuffix(interfaceNumber, interfaceCount);
}

std::uint32_t LocationOf(std::string_view busnum, std::string_view devpath) {
    const auto bus = ParseNumber(busnum, 10);
    devpath = Trim(devpath);
    if (!bus || devpath.empty())
        return 0;
    // Kept in 64 bits so the check below can see a value past 32 bits before it would wrap. For
    // bus 1 and devpath "1.4", the value goes 1, then 1*16+1 = 0x11, then 0x11*16+4 = 0x114.
    std::uint64_t location = *bus;
    while (!devpath.empty()) {
        const auto dot = devpath.find('.');
        const auto port = ParseNumber(devpath.substr(0, dot), 10);
        // A port above 15 does not fit one hex digit; an empty segment such as in "1..4" fails to
        // parse. Either way the result is 0.
        if (!port || *port > 15)
            return 0;
        location = location * 16 + *port;
        if (location > UINT32_MAX)
            return 0;
        devpath = dot == std::string_view::npos ? std::string_view() : devpath.substr(dot + 1);
    }
    return static_cast<std::uint32_t>(location);
}

std::vector<UsbTty> ListUsbTtys(const std::string& sysfsRoot) {
    std::vector<UsbTty> ttys;
    std::error_code ec;
    // Iteration stops at the first error, so a missing sysfsRoot gives an empty list rather than
    // an exception.
    for (fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "tty", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("ttyUSB"))
            continue;
        std::error_code pathError;
        // canonical follows the device symlink to the real port directory; a tty whose link cannot
        // be resolved is skipped.
        const fs::path port = fs::canonical(it->path() / "device", pathError);
        if (pathError)
            continue;
        const fs::path usbInterface = port.parent_path();
        const fs::path usbDevice = usbInterface.parent_path();
        const auto product = ReadAttribute(usbDevice / "product");
        const auto busnum = ReadAttribute(usbDevice / "busnum");
        const auto devpath = ReadAttribute(usbDevice / "devpath");
        if (!busnum || !devpath)
            continue;  // not a USB device after all

        // bInterfaceNumber is parsed as hex and bNumInterfaces as decimal. When both are missing,
        // the tty counts as interface 0 of 1 and gets no channel letter.
        const unsigned interfaceNumber = NumberAttribute(usbInterface / "bInterfaceNumber", 16, 0);
        const unsigned interfaceCount = NumberAttribute(usbDevice / "bNumInterfaces", 10, 1);
        UsbTty tty;
        tty.ttyName = name;
        tty.interfaceNumber = interfaceNumber;
        tty.description = ChannelDescription(product.value_or(""), interfaceNumber, interfaceCount);
        tty.serialNumber = ChannelSerial(ReadAttribute(usbDevice / "serial").value_or(""), interfaceNumber,
                                         interfaceCount);
        tty.location = LocationOf(*busnum, *devpath);
        // Vendor in the high 16 bits and product in the low: vendor 0x1234 and product 0x5678 give
        // 0x12345678; a missing half reads 0.
        tty.id = (NumberAttribute(usbDevice / "idVendor", 16, 0) << 16) | NumberAttribute(usbDevice / "idProduct", 16, 0);
        // latencyFile stays empty when the port directory has no latency_timer or the check itself
        // fails.
        if (fs::exists(port / "latency_timer", pathError))
            tty.latencyFile = (port / "latency_timer").string();
        ttys.push_back(std::move(tty));
    }
    std::sort(ttys.begin(), ttys.end(),
              [](const UsbTty& a, const UsbTty& b) { return TtyNumber(a.ttyName) < TtyNumber(b.ttyName); });
    return ttys;
}

}  // namespace kelvara
