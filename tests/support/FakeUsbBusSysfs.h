/*
 * Creates a unique root under the temp directory for each object and adds bus/usb/devices. Add
 * writes a device's attribute files and one "<name>:1.<i>" directory per interface; a "driver"
 * subdirectory marks an interface that is already held. Remove deletes a device together with its
 * interface directories. The destructor removes the whole tree.
 */
#pragma once
// A throw-away sysfs tree with the few attributes the direct-USB backend reads.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kelvara::testing {

class FakeUsbBusSysfs {
public:
    FakeUsbBusSysfs() {
        // The process id and a per-class counter keep the roots of several objects and processes
        // apart.
        root_ = std::filesystem::temp_directory_path() /
                ("kelvara-sysfs-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(Devices());
    }
    ~FakeUsbBusSysfs() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(root_, ec);
    }
    FakeUsbBusSysfs(const FakeUsbBusSysfs&) = delete;
    FakeUsbBusSysfs& operator=(const FakeUsbBusSysfs&) = delete;

    std::string Root() const { return root_.string(); }

    struct Device {
        std::string name;            // "1-1.4"
        std::string vendor = "0403";
        std::string product = "6010";
        // An empty productName or serial leaves that attribute file out.
        std::string productName{};   // empty: no product attribute
        std::string serial{};
        std::string bus = "1";
        std::string devpath = "1.4";
        std::vector<bool> interfaceHeld = {false, false};
    };

    void Add(const Device& d) {
        auto dir = Devices() / d.name;
        std::filesystem::create_directories(dir);
        Write(dir / "idVendor", d.vendor);
        Write(dir / "idProduct", d.product);
        if (!d.productName.empty()) Write(dir / "product", d.productName);
        if (!d.serial.empty()) Write(dir / "serial", d.serial);
        Write(dir / "busnum", d.bus);
        Write(dir / "devpath", d.devpath);
        // The interface count follows interfaceHeld, which holds two entries by default, written
        // with a leading space.
        Write(dir / "bNumInterfaces", " " + std::to_string(d.interfaceHeld.size()));
        for (std::size_t i = 0; i < d.interfaceHeld.size(); ++i) {
            auto iface = Devices() / (d.name + ":1." + std::to_string(i));
            std::filesystem::create_directories(iface);
            if (d.interfaceHeld[i]) std::filesystem::create_directories(iface / "driver");
        }
    }

    void Remove(const std::string& name) {
        for (const auto& entry : std::filesystem::directory_iterator(Devices())) {
            std::string n = entry.path().filename().string();
            // The rfind at position 0 is a prefix test, so "1-1.4" removes "1-1.4:1.0" but not
            // "1-1.40".
            if (n == name || n.rfind(name + ":", 0) == 0) std::filesystem::remove_all(entry.path());
        }
    }

private:
    std::filesystem::path Devices() const { return root_ / "bus" / "usb" / "devices"; }
    static void Write(const std::filesystem::path& path, const std::string& text) {
        // Each file ends in a newline, as sysfs attributes do.
        std::ofstream(path) << text << "\n";
    }

    std::filesystem::path root_;
    static inline int counter_ = 0;
};

}  // namespace kelvara::testing
