#pragma once
// A backend is one way of reaching a USB-serial device: the kernel's tty, a virtual port, or the
// chip itself over USB. The system driver asks its backends in order when a device is opened and
// keeps the opened SerialDevice behind a 32-bit handle; every later call goes straight to it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/UsbSerialDriver.h"

namespace kelvara {

// DeviceIdentity::type values reported by our backends.
enum : std::uint32_t {
    kDeviceTypeUnknown = 0,
    kDeviceTypeKernelTty = 1,
    kDeviceTypeVirtualPort = 2,
    kDeviceTypeDirectUsb = 3,
};

// The identity record with both texts cut to fit and NUL-terminated.
inline DeviceIdentity MakeDeviceIdentity(std::uint32_t type, std::uint32_t id, std::string_view serialNumber,
                                         std::string_view description) {
    DeviceIdentity identity;
    identity.type = type;
    identity.id = id;
    const auto copy = [](std::string_view text, char* out, std::size_t size) {
        const std::size_t n = std::min(text.size(), size - 1);
        std::copy_n(text.data(), n, out);
        out[n] = '\0';
    };
    copy(serialNumber, identity.serialNumber, sizeof identity.serialNumber);
    copy(description, identity.description, sizeof identity.description);
    return identity;
}

// One open device. The handle table holds it by shared ownership, so every operation may be
// called from several threads at once, also while Close runs on another thread: an operation
// that starts after Close (or finds the device gone) returns an error status.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    virtual FtStatus ResetDevice() = 0;
    virtual FtStatus SetBaudRate(std::uint32_t rate) = 0;
    virtual FtStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) = 0;
    virtual FtStatus SetFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual FtStatus SetChars(std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar,
                              std::uint8_t errorEnabled) = 0;
    virtual FtStatus SetEventNotification(std::uint32_t mask) = 0;
    virtual FtStatus SetDtr() = 0;
    virtual FtStatus ClrDtr() = 0;
    virtual FtStatus SetRts() = 0;
    virtual FtStatus ClrRts() = 0;
    virtual FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FtStatus SetLatencyTimer(std::uint8_t ms) = 0;
    virtual FtStatus Purge(std::uint32_t mask) = 0;
    virtual FtStatus GetModemStatus(std::uint32_t* status) = 0;
    virtual FtStatus GetDeviceInfo(DeviceIdentity* identity) = 0;
    virtual FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) = 0;
    virtual FtStatus Read(void* buffer, std::uint32_t count, std::uint32_t* bytesRead) = 0;
    virtual FtStatus Write(const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) = 0;
    virtual FtStatus WaitForData(std::uint32_t timeoutMs) = 0;

    // Releases the device: wakes a thread blocked in WaitForData or Write, waits for the
    // operations in flight to return, then lets the device go. Called once, by the handle table.
    virtual FtStatus Close() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // For diagnostics: "kernel tty", "virtual port", "direct USB".
    virtual const char* Name() const = 0;

    // Opens the device whose description (kOpenByDescription), serial number
    // (kOpenBySerialNumber) or location (kOpenByLocation) equals the address. kFtDeviceNotFound
    // when this backend has no such device, so that the next backend is asked; another error when
    // it has one but cannot open it (held elsewhere, for instance).
    virtual FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode,
                          std::shared_ptr<SerialDevice>* device) = 0;

    // The events that tell of this backend's devices coming and going; null when it has none.
    virtual std::unique_ptr<PlugEventSource> WatchPlugEvents() { return nullptr; }
};

// Direct USB through libftdi1. Defined in link/libftdi/ (which also provides the header
// "link/libftdi/DirectUsbBackend.h"); the system driver calls it only in a build with libftdi1
// (KELVARA_HAVE_LIBFTDI). Returns nullptr when USB access cannot be set up, and the system driver
// then simply has no direct-USB backend.
std::unique_ptr<Backend> MakeDirectUsbBackend();

}  // namespace kelvara
