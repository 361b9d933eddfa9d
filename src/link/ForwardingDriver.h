#pragma once
// The base of a driver that stands in front of another: every call goes on to the inner driver
// unchanged, and AfterCall runs on the calling thread once it has returned. A decorator overrides
// only what it adds instead of repeating each of the driver's operations.
#include <memory>

#include "link/UsbSerialDriver.h"

namespace kelvara {

class ForwardingDriver : public UsbSerialDriver {
public:
    explicit ForwardingDriver(std::shared_ptr<UsbSerialDriver> inner) : inner_(std::move(inner)) {}

    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode, FtHandle* handle) override;
    FtStatus ResetDevice(FtHandle h) override;
    FtStatus SetBaudRate(FtHandle h, std::uint32_t rate) override;
    FtStatus SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override;
    FtStatus SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override;
    FtStatus SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar, std::uint8_t errorEnabled) override;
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
    FtStatus GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) override;
    FtStatus Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override;
    FtStatus Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) override;
    FtStatus Close(FtHandle h) override;
    FtStatus WaitForData(FtHandle h, std::uint32_t timeoutMs) override;

protected:
    // Runs after each call of the inner driver, whatever it returned.
    virtual void AfterCall() {}

private:
    std::shared_ptr<UsbSerialDriver> inner_;
};

}  // namespace kelvara
