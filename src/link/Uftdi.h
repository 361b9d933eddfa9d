#pragma once
// FTDIList opens one USB-serial device through the driver and gives it the line settings the
// link needs. It keeps no list of devices: the driver's open picks the device whose description,
// serial number or location equals the address. Used by one device's link monitor thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "link/UsbSerialDriver.h"

// Line settings that the next ApplySettings gives the device.
struct TPortSettings {
    std::uint32_t RateCode = 0;          // index into the rate table (FTDIList::RateOfCode)
    std::uint32_t WordLengthCode = 0;    // word length in bits minus 7
    std::uint32_t StopBitsCode = 0;      // 1: two stop bits, anything else: one
    std::uint32_t Parity = 0;            // the driver's parity code; its low byte is passed
    std::uint32_t FlowControl = 0;       // 0 none, 1 RTS/CTS, 2 DTR/DSR, 3 XON/XOFF; others: none
    std::uint8_t XonChar = 0;
    std::uint8_t XoffChar = 0;
    std::uint8_t EventChar = 0;
    std::uint8_t ErrorChar = 0;
    std::uint32_t EventCharEnabled = 0;  // non-zero enables
    std::uint32_t ErrorCharEnabled = 0;
    std::uint32_t RtsOn = 0;             // non-zero raises RTS, zero drops it
    std::uint32_t DtrOn = 0;
    std::uint32_t Cts = 0;               // the device's CTS line when it was opened (1 or 0)
    std::uint32_t Dsr = 0;               // likewise DSR
    std::uint32_t ReadTimeout = 0;       // milliseconds
    std::uint32_t WriteTimeout = 0;      // milliseconds
    std::uint32_t EventMask = 0;         // the driver's event notification mask
};

struct DeviceInfoRecord {
    std::uint32_t Flags = 0;
    std::uint32_t Type = 0;
    std::uint32_t ID = 0;
    std::uint32_t LocId = 0;
    char SerialNumber[16] = {};
    char Description[64] = {};
    kelvara::FtHandle Handle = 0;
};

class FTDIList {
public:
    explicit FTDIList(std::shared_ptr<kelvara::UsbSerialDriver> driver);

    std::uint8_t Latency = 10;           // milliseconds
    TPortSettings PortSettings;

    // The rate table: codes 0..13 for 300 .. 921600 bit/s.
    static constexpr std::uint32_t kFallbackRateCode = 7;      // 19200, for a rate not in the table
    static constexpr std::uint32_t kFallbackRate = 115200;     // for a code not in the table
    static std::uint32_t RateCodeOf(std::uint32_t rate);       // kFallbackRateCode when absent
    static std::uint32_t RateOfCode(std::uint32_t code);       // kFallbackRate when absent

    void SetDefaultSettings(std::uint32_t rate);
    bool ApplySettings(kelvara::FtHandle handle);

    // The open device's handle, 0 when it cannot be found, opened or configured (a device that
    // opens but cannot be configured is closed again).
    kelvara::FtHandle OpenByDescription(const std::string& description, std::uint32_t rate);
    kelvara::FtHandle OpenBySerialNumber(const std::string& serialNumber, std::uint32_t rate);
    kelvara::FtHandle OpenByLocation(std::uint32_t location, std::uint32_t rate);

    // Fills ID, SerialNumber and Description; everything is zero or empty when the query fails.
    DeviceInfoRecord GetDeviceInfo(kelvara::FtHandle handle);

    const std::shared_ptr<kelvara::UsbSerialDriver>& Driver() const { return driver_; }

private:
    kelvara::FtHandle OpenAndConfigure(const std::string& address, std::uint32_t location,
                                       kelvara::OpenMode mode, std::uint32_t rate);

    std::shared_ptr<kelvara::UsbSerialDriver> driver_;
};
