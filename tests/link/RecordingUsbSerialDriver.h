#pragma once
// A recording fake of the USB-serial driver: every call is logged as text, such as
// "SetBaudRate(5,19200)", and any operation can be told to fail. Thread-safe, so it can stand
// behind code that calls the driver from several threads.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "link/UsbSerialDriver.h"

namespace kelvara::test {

class RecordingUsbSerialDriver : public UsbSerialDriver {
public:
    // What Open hands out, and what GetModemStatus and GetDeviceInfo report.
    FtHandle openHandle = 5;
    std::uint32_t modemStatus = 0;
    DeviceIdentity identity;

    // Operation name (as logged, without arguments) -> status it returns instead of kFtOk.
    void Fail(const std::string& operation, FtStatus status = kFtIoError);

    std::vector<std::string> Calls() const;
    void ClearCalls();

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

private:
    // Logs "name(args)" and returns the status set for name.
    FtStatus Record(const std::string& name, const std::string& arguments);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, FtStatus> failures_;
};

}  // namespace kelvara::test
