/*
 * FTDIList sits on a UsbSerialDriver. Each Open call asks the driver to open by description,
 * serial number or location. It then fills PortSettings with defaults for the requested rate,
 * pushes them through ApplySettings and reads the modem lines. It returns the handle, or closes it
 * and returns 0 when any of these fails. Rates are kept as indexes into a fixed table, with a
 * fallback in each direction.
 */
#include "link/Uftdi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

using kelvara::FtHandle;
using kelvara::kFtOk;

namespace {

// The index is the rate code: 0 is 300, 6 is 14400, 13 is 921600.
constexpr std::array<std::uint32_t, 14> kRates = {300,   600,   1200,  2400,   4800,   9600,   14400,
                                                  19200, 38400, 57600, 115200, 230400, 460800, 921600};

}  // namespace

FTDIList::FTDIList(std::shared_ptr<kelvara::UsbSerialDriver> driver) : driver_(std::move(driver)) {}

std::uint32_t FTDIList::RateCodeOf(std::uint32_t rate) {
    const auto it = std::find(kRates.begin(), kRates.end(), rate);
    // Example: 115200 sits at index 10, so its code is 10; 250000 is absent and gives code 7.
    return it == kRates.end() ? kFallbackRateCode : static_cast<std::uint32_t>(it - kRates.begin());
}

std::uint32_t FTDIList::RateOfCode(std::uint32_t code) {
    // Example: code 10 gives 115200, and code 14 or above gives 115200 as well. Because the
    // fallbacks differ, an unlisted rate such as 250000 comes back from this round trip as 19200.
    return code < kRates.size() ? kRates[code] : kFallbackRate;
}

void FTDIList::SetDefaultSettings(std::uint32_t rate) {
    TPortSettings s;
    s.RateCode = RateCodeOf(rate);
    // Code 1 means 8 data bits, since ApplySettings adds 7.
    s.WordLengthCode = 1;
    s.StopBitsCode = 0;
    s.Parity = 0;
    s.FlowControl = 0;
    s.XonChar = 0x11;
    s.XoffChar = 0x13;
    s.EventChar = 0;
    s.ErrorChar = 0;
    s.EventCharEnabled = 0;
    s.ErrorCharEnabled = 0;
    s.RtsOn = 1;
    s.DtrOn = 1;
    s.Cts = 0;
    s.Dsr = 0;
    s.ReadTimeout = 300;
    s.WriteTimeout = 300;
    s.EventMask = 0;
    // Replaces every field, including Cts and Dsr, which OpenAndConfigure fills in afterwards.
    PortSettings = s;
}

bool FTDIList::ApplySettings(FtHandle handle) {
    kelvara::UsbSerialDriver& d = *driver_;
    const TPortSettings& s = PortSettings;
    // These steps run in order and stop at the first failure: reset, rate, framing, flow control,
    // then special characters.
    if (d.ResetDevice(handle) != kFtOk)
        return false;
    if (d.SetBaudRate(handle, RateOfCode(s.RateCode)) != kFtOk)
        return false;
    // Example: WordLengthCode 1 gives 8 bits; code 0 gives 7.
    const auto wordLength = static_cast<std::uint8_t>(s.WordLengthCode + 7);
    const std::uint8_t stopBits = s.StopBitsCode == 1 ? kelvara::kStopBits2 : kelvara::kStopBits1;
    if (d.SetDataCharacteristics(handle, wordLength, stopBits, static_cast<std::uint8_t>(s.Parity & 0xFF)) != kFtOk)
        return false;

    std::uint16_t flow = kelvara::kFlowNone;
    switch (s.FlowControl) {
    case 1: flow = kelvara::kFlowRtsCts; break;
    case 2: flow = kelvara::kFlowDtrDsr; break;
    case 3: flow = kelvara::kFlowXonXoff; break;
    default: break;
    }
    const bool xonXoff = flow == kelvara::kFlowXonXoff;
    // The XON and XOFF characters are passed only for XON/XOFF flow; every other mode passes 0 for
    // both.
    if (d.SetFlowControl(handle, flow, xonXoff ? s.XonChar : 0, xonXoff ? s.XoffChar : 0) != kFtOk)
        return false;
    if (d.SetChars(handle, s.EventChar, s.EventCharEnabled ? 1 : 0, s.ErrorChar, s.ErrorCharEnabled ? 1 : 0) != kFtOk)
        return false;

    // From here on the chip library's answers are not examined: a device that took the line
    // settings is usable even if, say, it has no latency timer.
    d.SetEventNotification(handle, s.EventMask);
    if (s.DtrOn)
        d.SetDtr(handle);
    else
        d.ClrDtr(handle);
    if (s.RtsOn)
        d.SetRts(handle);
    else
        d.ClrRts(handle);
    d.SetTimeouts(handle, s.ReadTimeout, s.WriteTimeout);
    d.SetLatencyTimer(handle, Latency);
    // Both queues are flushed once the settings are in place.
    d.Purge(handle, kelvara::kPurgeRx | kelvara::kPurgeTx);
    return true;
}

FtHandle FTDIList::OpenAndConfigure(const std::string& address, std::uint32_t location, kelvara::OpenMode mode,
                                    std::uint32_t rate) {
    FtHandle handle = 0;
    // A zero handle counts as a failed open even when the driver reports kFtOk.
    if (driver_->Open(address, location, mode, &handle) != kFtOk || handle == 0)
        return 0;
    SetDefaultSettings(rate);
    const bool configured = ApplySettings(handle);
    std::uint32_t modem = 0;
    // Both the configuration and a modem-status read must succeed; otherwise the handle is closed
    // and 0 is returned, so a caller never holds a half-set-up device.
    const bool modemRead = driver_->GetModemStatus(handle, &modem) == kFtOk;
    if (!configured || !modemRead) {
        driver_->Close(handle);
        return 0;
    }
    PortSettings.Cts = (modem & kelvara::kModemCts) ? 1 : 0;
    PortSettings.Dsr = (modem & kelvara::kModemDsr) ? 1 : 0;
    // A second purge, after the modem read, drops anything that arrived during setup.
    driver_->Purge(handle, kelvara::kPurgeRx | kelvara::kPurgeTx);
    return handle;
}

FtHandle FTDIList::OpenByDescription(const std::string& description, std::uint32_t rate) {
    return OpenAndConfigure(description, 0, kelvara::kOpenByDescription, rate);
}

FtHandle FTDIList::OpenBySerialNumber(const std::string& serialNumber, std::uint32_t rate) {
    return OpenAndConfigure(serialNumber, 0, kelvara::kOpenBySerialNumber, rate);
}

FtHandle FTDIList::OpenByLocation(std::uint32_t location, std::uint32_t rate) {
    // Opens by location pass an empty address; the other two open kinds pass location 0.
    return OpenAndConfigure({}, location, kelvara::kOpenByLocation, rate);
}

DeviceInfoRecord FTDIList::GetDeviceInfo(FtHandle handle) {
    DeviceInfoRecord record;
    kelvara::DeviceIdentity identity;
    // On failure the record goes back as default-constructed, all zero and empty.
    if (driver_->GetDeviceInfo(handle, &identity) != kFtOk)
        return record;
    record.ID = identity.id;
    // Copied with the terminator guaranteed, whatever the driver left in the last byte.
    std::memcpy(record.SerialNumber, identity.serialNumber, sizeof record.SerialNumber - 1);
    std::memcpy(record.Description, identity.description, sizeof record.Description - 1);
    return record;
}
