/*
 * Builds a sysfs-like tree under a TempDir. AddChip writes the USB device's attribute files below
 * devices/<devicePath>. AddTty creates the interface directory "<dev>:1.<n>", its bInterfaceNumber
 * and the tty directory beneath it, then links class/tty/<tty>/device to that directory. Port
 * rebuilds the same absolute path, so tests can compare it with what a scanner resolves.
 */
#pragma once
// A small sysfs tree laid out as the kernel lays it out for USB-serial ttys:
//   class/tty/ttyUSBn/device -> devices/usbB/.../<dev>/<dev>:1.<if>/ttyUSBn
// with the USB device's attributes two levels above the port.
#include <cstdio>
#include <filesystem>
#include <string>

#include "TempDir.h"

namespace kelvara::test {

struct FakeUsbChip {
    std::string devicePath;   // "usb1/1-1/1-1.4": below devices/
    std::string product;
    std::string serial;
    std::string busnum;
    std::string devpath;
    unsigned interfaces = 1;
    std::string vendorId = "0403";
    std::string productId = "6010";
};

class FakeTtySysfs {
public:
    const TempDir& root() const { return root_; }
    std::string str() const { return root_.str(); }

    void AddChip(const FakeUsbChip& chip) {
        const std::filesystem::path device = std::filesystem::path("devices") / chip.devicePath;
        root_.Write(device / "product", chip.product + "\n");
        root_.Write(device / "serial", chip.serial + "\n");
        root_.Write(device / "busnum", chip.busnum + "\n");
        root_.Write(device / "devpath", chip.devpath + "\n");
        // Padded with a leading space, as in " 1\n", so readers must trim before parsing.
        root_.Write(device / "bNumInterfaces", " " + std::to_string(chip.interfaces) + "\n");
        root_.Write(device / "idVendor", chip.vendorId + "\n");
        root_.Write(device / "idProduct", chip.productId + "\n");
    }

    // Binds interface `number` of the chip at devicePath to ttyName.
    void AddTty(const std::string& devicePath, unsigned number, const std::string& ttyName, bool latencyTimer) {
        const std::filesystem::path device = std::filesystem::path("devices") / devicePath;
        char interfaceNumber[8];
        // Two-digit hex with a newline, so interface 10 is written as "0a\n". The buffer of 8 fits
        // this.
        std::snprintf(interfaceNumber, sizeof interfaceNumber, "%02x\n", number);
        // The directory name comes from the last part of devicePath, so "usb1/1-1/1-1.4" with
        // number 0 gives "1-1.4:1.0".
        const std::filesystem::path usbInterface = device / (device.filename().string() + ":1." + std::to_string(number));
        root_.Write(usbInterface / "bInterfaceNumber", interfaceNumber);
        root_.Write(usbInterface / ttyName / "uevent", "");
        if (latencyTimer)
            root_.Write(usbInterface / ttyName / "latency_timer", "16\n");
        // The link target is an absolute path inside the temp root.
        AddTtyLink(ttyName, root_.path() / usbInterface / ttyName);
    }

    void AddTtyLink(const std::string& ttyName, const std::filesystem::path& target) {
        const std::filesystem::path cls = root_.path() / "class" / "tty" / ttyName;
        std::filesystem::create_directories(cls);
        // std::filesystem throws if the link already exists, so each ttyName can be added only
        // once.
        std::filesystem::create_directory_symlink(target, cls / "device");
    }

    // Must build the same path as AddTty for the same arguments.
    std::filesystem::path Port(const std::string& devicePath, unsigned number, const std::string& ttyName) const {
        const std::filesystem::path device = root_.path() / "devices" / devicePath;
        return device / (device.filename().string() + ":1." + std::to_string(number)) / ttyName;
    }

private:
    TempDir root_;
};

}  // namespace kelvara::test
