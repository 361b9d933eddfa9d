#pragma once
// One chip channel opened through libftdi, behind the driver's SerialDevice operations.
//
// What the library does not offer is built around it here: a reader thread drains the chip into
// a ring, which gives the bytes-waiting count and the bounded wait for data; one fair lock
// serialises every library call on the context (libftdi is not thread-safe per context); a read
// that fails for any reason but a time-out marks the chip gone, after which every operation
// returns an error status, so the link monitor sees an unplugged board within one check.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/Backend.h"
#include "link/libftdi/FtdiCalls.h"
#include "link/libftdi/StoppableThread.h"

namespace kelvara {

struct DirectUsbIdentity {
    std::string description;   // "KM7240 A"
    std::string serial;
    std::uint32_t id = 0;      // vendor id << 16 | product id
};

class DirectUsbDevice final : public SerialDevice {
public:
    static constexpr std::size_t kDefaultRingBytes = 64 * 1024;
    // The reader's USB transfer time-out: how long one read may hold the chip's lock when the
    // chip stops answering (it answers every latency period otherwise), and so the longest a
    // close waits for the reader.
    static constexpr int kReaderTransferMs = 500;

    // Takes an opened context and starts the reader.
    DirectUsbDevice(std::unique_ptr<FtdiContext> context, DirectUsbIdentity identity,
                    std::size_t ringBytes = kDefaultRingBytes);
    ~DirectUsbDevice() override;

    FtStatus ResetDevice() override;
    FtStatus SetBaudRate(std::uint32_t rate) override;
    FtStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override;
    FtStatus SetFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override;
    FtStatus SetChars(std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar,
                      std::uint8_t errorEnabled) override;
    FtStatus SetEventNotification(std::uint32_t mask) override;
    FtStatus SetDtr() override;
    FtStatus ClrDtr() override;
    FtStatus SetRts() override;
    FtStatus ClrRts() override;
    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetLatencyTimer(std::uint8_t ms) override;
    FtStatus Purge(std::uint32_t mask) override;
    FtStatus GetModemStatus(std::uint32_t* status) override;
    FtStatus GetDeviceInfo(DeviceIdentity* identity) override;
    FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) override;
    FtStatus Read(void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override;
    FtStatus Write(const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) override;
    FtStatus WaitForData(std::uint32_t timeoutMs) override;
    FtStatus Close() override;

private:
    struct Core;
    std::shared_ptr<Core> core_;
    StoppableThread reader_;
};

}  // namespace kelvara
