#pragma once
// The USB-serial driver: one abstract interface whose operations mirror what the board's
// USB-serial chip offers, with 32-bit handles and 32-bit statuses (0 = success). Backends (kernel
// tty, virtual ports, direct USB) implement it; tests inject a fake. Handles come from a handle
// table, so a closed or stale handle yields an error status, never a dangling pointer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/PlugEvents.h"

namespace kelvara {

using FtHandle = std::uint32_t;   // 0 is the null handle
using FtStatus = std::int32_t;

// Status codes. Only "0 means success" is relied on by callers.
enum : FtStatus {
    kFtOk = 0,
    kFtInvalidHandle = 1,
    kFtDeviceNotFound = 2,
    kFtDeviceNotOpened = 3,
    kFtIoError = 4,
    kFtInsufficientResources = 5,
    kFtInvalidParameter = 6,
    kFtInvalidBaudRate = 7,
    kFtNotSupported = 17,
    kFtOtherError = 18,
};

enum OpenMode : std::uint32_t {
    kOpenBySerialNumber = 1,
    kOpenByDescription = 2,
    kOpenByLocation = 4,
};

// Flow control modes and modem status bits as the chip reports them.
enum : std::uint16_t { kFlowNone = 0x0000, kFlowRtsCts = 0x0100, kFlowDtrDsr = 0x0200, kFlowXonXoff = 0x0400 };
enum : std::uint32_t { kModemCts = 0x10, kModemDsr = 0x20 };
enum : std::uint32_t { kPurgeRx = 1, kPurgeTx = 2 };

// Stop bits argument of SetDataCharacteristics: 0 = one, 2 = two.
enum : std::uint8_t { kStopBits1 = 0, kStopBits2 = 2 };

struct DeviceIdentity {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    char serialNumber[16] = {};
    char description[64] = {};
};

class UsbSerialDriver {
public:
    virtual ~UsbSerialDriver() = default;

    // address: the description (mode 2) or serial number (mode 1) text; location: the location
    // number itself (mode 4). The unused one is ignored.
    virtual FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode,
                          FtHandle* handle) = 0;
    virtual FtStatus ResetDevice(FtHandle h) = 0;
    virtual FtStatus SetBaudRate(FtHandle h, std::uint32_t rate) = 0;
    virtual FtStatus SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits,
                                            std::uint8_t parity) = 0;
    virtual FtStatus SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual FtStatus SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled,
                              std::uint8_t errorChar, std::uint8_t errorEnabled) = 0;
    virtual FtStatus SetEventNotification(FtHandle h, std::uint32_t mask) = 0;
    virtual FtStatus SetDtr(FtHandle h) = 0;
    virtual FtStatus ClrDtr(FtHandle h) = 0;
    virtual FtStatus SetRts(FtHandle h) = 0;
    virtual FtStatus ClrRts(FtHandle h) = 0;
    virtual FtStatus SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FtStatus SetLatencyTimer(FtHandle h, std::uint8_t ms) = 0;
    virtual FtStatus Purge(FtHandle h, std::uint32_t mask) = 0;
    virtual FtStatus GetModemStatus(FtHandle h, std::uint32_t* status) = 0;
    virtual FtStatus GetDeviceInfo(FtHandle h, DeviceIdentity* identity) = 0;
    virtual FtStatus GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                               std::uint32_t* eventStatus) = 0;
    virtual FtStatus Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) = 0;
    virtual FtStatus Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) = 0;
    virtual FtStatus Close(FtHandle h) = 0;

    // Ours, not the chip library's: blocks until received bytes are waiting, the device fails or
    // timeoutMs passes, so the reader never spins. kFtOk on data or time-out; an error status when
    // the handle is invalid or the device is gone.
    virtual FtStatus WaitForData(FtHandle h, std::uint32_t timeoutMs) = 0;

    // Ours too: what tells of the devices this driver opens being attached or removed, for the
    // link monitor to wake on; the caller owns the sources. Empty when nothing does (a fake, or
    // plug events switched off): the monitor's periodic check then finds the device alone.
    virtual std::vector<std::unique_ptr<PlugEventSource>> WatchPlugEvents() { return {}; }
};

}  // namespace kelvara
