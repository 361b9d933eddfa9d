#pragma once
// The driver behind the console's handles: asks its backends in order when a device is opened,
// keeps the opened device in the handle table and sends every later call straight to it. Calls
// are not serialised: each one holds the device it found for as long as it runs.
#include <memory>
#include <vector>

#include "link/Backend.h"
#include "link/HandleTable.h"
#include "link/UsbSerialDriver.h"

namespace kelvara {

class CompositeDriver final : public UsbSerialDriver {
public:
    // plugEvents false leaves the backends' plug events unused (the link check alone, for
    // comparison).
    explicit CompositeDriver(std::vector<std::unique_ptr<Backend>> backends, bool plugEvents = true);
    ~CompositeDriver() override;  // closes what is still open

    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode, FtHandle* handle) override;
    FtStatus ResetDevice(FtHandle h) override;
    FtStatus SetBaudRate(FtHandle h, std::uint32_t rate) override;
    FtStatus SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits,
                                    std::uint8_t parity) override;
    FtStatus SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override;
    FtStatus SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar,
                      std::uint8_t errorEnabled) override;
    FtStatus SetEventNotification(FtHandle h, std::uint32_t mask) override;
    FtStatus SetDtr(FtHandle h) override;
    FtStatus ClrDtr(FtHandle h) override;
    FtStatus SetRts(FtHandle h) override;
    FtStatus ClrRts(FtHandle h) override;
    FtStatus SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetLatencyTimer(FtHandle h, std::uint8_t ms) override;
    FtStatus Purge(FtHandle h, std::uint32_t mask) override;
    FtStatus GetModemStatus(FtHandle h, std::uint32_t* status) override;
    FtStatus GetDeviceInfo(FtHandle h, DeviceIdentity* identity) override;
    FtStatus GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                       std::uint32_t* eventStatus) override;
    FtStatus Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override;
    FtStatus Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) override;
    FtStatus Close(FtHandle h) override;
    FtStatus WaitForData(FtHandle h, std::uint32_t timeoutMs) override;
    std::vector<std::unique_ptr<PlugEventSource>> WatchPlugEvents() override;

    HandleTable& Handles() { return handles_; }

private:
    template <typename Call>
    FtStatus With(FtHandle h, Call call) {
        const std::shared_ptr<SerialDevice> device = handles_.Find(h);
        return device ? call(*device) : kFtInvalidHandle;
    }

    const std::vector<std::unique_ptr<Backend>> backends_;
    const bool plugEvents_;
    HandleTable handles_;
};

}  // namespace kelvara
