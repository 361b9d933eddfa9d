/*
 * Routes each driver call to a device that one of the backends opened. Open asks the backends in
 * their given order and stores the first device that opens in the handle table; every later call
 * looks the handle up and runs on the device it found. Lookups hand back shared ownership, so a
 * device removed by Close on another thread stays alive until the calls already holding it return.
 * Close and the destructor take a device out of the table before calling its Close, so its handle
 * stops resolving first.
 */
#include "link/CompositeDriver.h"

namespace kelvara {

CompositeDriver::CompositeDriver(std::vector<std::unique_ptr<Backend>> backends, bool plugEvents)
    : backends_(std::move(backends)), plugEvents_(plugEvents) {}

// Empty when constructed with plugEvents false; otherwise one source for each backend that offers
// one, in backend order, skipping backends that return null.
std::vector<std::unique_ptr<PlugEventSource>> CompositeDriver::WatchPlugEvents() {
    std::vector<std::unique_ptr<PlugEventSource>> sources;
    if (!plugEvents_) return sources;
    for (const auto& backend : backends_)
        if (auto source = backend->WatchPlugEvents()) sources.push_back(std::move(source));
    return sources;
}

// RemoveAll empties the table under its lock in one step, so a lookup made after it gets
// kFtInvalidHandle while each device it returned is closed here.
CompositeDriver::~CompositeDriver() {
    for (auto& [handle, device] : handles_.RemoveAll())
        device->Close();
}

FtStatus CompositeDriver::Open(const std::string& address, std::uint32_t location, OpenMode mode, FtHandle* handle) {
    if (!handle)
        return kFtInvalidParameter;
    *handle = 0;
    if (mode != kOpenByDescription && mode != kOpenBySerialNumber && mode != kOpenByLocation)
        return kFtInvalidParameter;
    // Keeps the first failure other than kFtDeviceNotFound: if the first backend reports not found
    // and the second finds a device it cannot open, the second backend's status is returned even
    // if a third also reports not found.
    FtStatus result = kFtDeviceNotFound;
    for (const auto& backend : backends_) {
        std::shared_ptr<SerialDevice> device;
        const FtStatus status = backend->Open(address, location, mode, &device);
        if (status == kFtOk && device) {
            *handle = handles_.Add(device);
            // Add returns 0 when no handle is free, and the device just opened is then closed
            // again instead of being left without a handle.
            if (*handle != 0)
                return kFtOk;
            device->Close();
            return kFtInsufficientResources;
        }
        // A backend that reports kFtOk without handing over a device counts as kFtOtherError here.
        if (result == kFtDeviceNotFound)
            result = status == kFtOk ? kFtOtherError : status;
    }
    return result;
}

FtStatus CompositeDriver::ResetDevice(FtHandle h) {
    return With(h, [&](SerialDevice& d) { return d.ResetDevice(); });
}
FtStatus CompositeDriver::SetBaudRate(FtHandle h, std::uint32_t rate) {
    return With(h, [&](SerialDevice& d) { return d.SetBaudRate(rate); });
}
FtStatus CompositeDriver::SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits,
                                                 std::uint8_t parity) {
    return With(h, [&](SerialDevice& d) { return d.SetDataCharacteristics(wordLength, stopBits, parity); });
}
FtStatus CompositeDriver::SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    return With(h, [&](SerialDevice& d) { return d.SetFlowControl(mode, xon, xoff); });
}
FtStatus CompositeDriver::SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled,
                                   std::uint8_t errorChar, std::uint8_t errorEnabled) {
    return With(h, [&](SerialDevice& d) { return d.SetChars(eventChar, eventEnabled, errorChar, errorEnabled); });
}
FtStatus CompositeDriver::SetEventNotification(FtHandle h, std::uint32_t mask) {
    return With(h, [&](SerialDevice& d) { return d.SetEventNotification(mask); });
}
FtStatus CompositeDriver::SetDtr(FtHandle h) {
    return With(h, [](SerialDevice& d) { return d.SetDtr(); });
}
FtStatus CompositeDriver::ClrDtr(FtHandle h) {
    return With(h, [](SerialDevice& d) { return d.ClrDtr(); });
}
FtStatus CompositeDriver::SetRts(FtHandle h) {
    return With(h, [](SerialDevice& d) { return d.SetRts(); });
}
FtStatus CompositeDriver::ClrRts(FtHandle h) {
    return With(h, [](SerialDevice& d) { return d.ClrRts(); });
}
FtStatus CompositeDriver::SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t writeMs) {
    return With(h, [&](SerialDevice& d) { return d.SetTimeouts(readMs, writeMs); });
}
FtStatus CompositeDriver::SetLatencyTimer(FtHandle h, std::uint8_t ms) {
    return With(h, [&](SerialDevice& d) { return d.SetLatencyTimer(ms); });
}
FtStatus CompositeDriver::Purge(FtHandle h, std::uint32_t mask) {
    return With(h, [&](SerialDevice& d) { return d.Purge(mask); });
}
FtStatus CompositeDriver::GetModemStatus(FtHandle h, std::uint32_t* status) {
    return With(h, [&](SerialDevice& d) { return d.GetModemStatus(status); });
}
FtStatus CompositeDriver::GetDeviceInfo(FtHandle h, DeviceIdentity* identity) {
    return With(h, [&](SerialDevice& d) { return d.GetDeviceInfo(identity); });
}
FtStatus CompositeDriver::GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                                    std::uint32_t* eventStatus) {
    return With(h, [&](SerialDevice& d) { return d.GetStatus(rxBytes, txBytes, eventStatus); });
}
// The count is zeroed before the lookup, so an unknown handle still reports 0 bytes read.
FtStatus CompositeDriver::Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    return With(h, [&](SerialDevice& d) { return d.Read(buffer, count, bytesRead); });
}
FtStatus CompositeDriver::Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    return With(h, [&](SerialDevice& d) { return d.Write(buffer, count, bytesWritten); });
}
FtStatus CompositeDriver::WaitForData(FtHandle h, std::uint32_t timeoutMs) {
    return With(h, [&](SerialDevice& d) { return d.WaitForData(timeoutMs); });
}

// Removing first means no new call can find the device, while calls already holding it keep it
// alive through Close.
FtStatus CompositeDriver::Close(FtHandle h) {
    const std::shared_ptr<SerialDevice> device = handles_.Remove(h);
    return device ? device->Close() : kFtInvalidHandle;
}

}  // namespace kelvara
