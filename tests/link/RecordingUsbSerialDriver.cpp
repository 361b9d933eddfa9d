/*
 * Each driver entry point formats its arguments as text and hands them with its own name to
 * Record, which appends "name(args)" to the log under the mutex and returns the status set through
 * Fail, or kFtOk. Output parameters are then filled by each method, mostly only when that status
 * is kFtOk. Fail, Calls and ClearCalls take the same mutex, so a test can read or reset the log
 * while other threads call the driver.
 */
#include "RecordingUsbSerialDriver.h"

#include <cstdio>

namespace kelvara::test {
namespace {

// Joins values in decimal with commas and no spaces: Args({5, 19200}) gives "5,19200", and an
// empty list gives an empty string.
std::string Args(std::initializer_list<unsigned long long> values) {
    std::string text;
    for (auto value : values) {
        if (!text.empty())
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

// Upper-case hex with a 0x prefix; the 16-byte buffer holds any 32-bit value, since 0xFFFFFFFF is
// 10 characters plus the terminator.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

void RecordingUsbSerialDriver::Fail(const std::string& operation, FtStatus status) {
    std::lock_guard lock(mutex_);
    // A later call for the same operation replaces the earlier status; passing kFtOk makes it
    // succeed again.
    failures_[operation] = status;
}

std::vector<std::string> RecordingUsbSerialDriver::Calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can inspect it after the lock is released while other threads
    // keep recording.
    return calls_;
}

void RecordingUsbSerialDriver::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

FtStatus RecordingUsbSerialDriver::Record(const std::string& name, const std::string& arguments) {
    std::lock_guard lock(mutex_);
    // The call is logged even when it is set to fail, so the log shows attempted calls, not only
    // successful ones.
    calls_.push_back(name + "(" + arguments + ")");
    const auto it = failures_.find(name);
    return it == failures_.end() ? kFtOk : it->second;
}

FtStatus RecordingUsbSerialDriver::Open(const std::string& address, std::uint32_t location, OpenMode mode,
                                   FtHandle* handle) {
    // Location is logged in hex and the mode as its number, so location 0x114 appears as "0x114"
    // in the middle field; on failure the handle is set to 0, so callers see no device.
    const FtStatus status = Record("Open", address + "," + Hex(location) + "," + std::to_string(mode));
    *handle = status == kFtOk ? openHandle : 0;
    return status;
}
FtStatus RecordingUsbSerialDriver::ResetDevice(FtHandle h) { return Record("ResetDevice", Args({h})); }
FtStatus RecordingUsbSerialDriver::SetBaudRate(FtHandle h, std::uint32_t rate) {
    return Record("SetBaudRate", Args({h, rate}));
}
FtStatus RecordingUsbSerialDriver::SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits,
                                                     std::uint8_t parity) {
    return Record("SetDataCharacteristics", Args({h, wordLength, stopBits, parity}));
}
FtStatus RecordingUsbSerialDriver::SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    // Only the flow-control mode is logged in hex; handle and characters stay decimal, e.g. handle
    // 5, mode 0x100, xon 1 and xoff 2 give "SetFlowControl(5,0x100,1,2)".
    return Record("SetFlowControl", std::to_string(h) + "," + Hex(mode) + "," + Args({xon, xoff}));
}
FtStatus RecordingUsbSerialDriver::SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled,
                                       std::uint8_t errorChar, std::uint8_t errorEnabled) {
    return Record("SetChars", Args({h, eventChar, eventEnabled, errorChar, errorEnabled}));
}
FtStatus RecordingUsbSerialDriver::SetEventNotification(FtHandle h, std::uint32_t mask) {
    return Record("SetEventNotification", Args({h, mask}));
}
FtStatus RecordingUsbSerialDriver::SetDtr(FtHandle h) { return Record("SetDtr", Args({h})); }
FtStatus RecordingUsbSerialDriver::ClrDtr(FtHandle h) { return Record("ClrDtr", Args({h})); }
FtStatus RecordingUsbSerialDriver::SetRts(FtHandle h) { return Record("SetRts", Args({h})); }
FtStatus RecordingUsbSerialDriver::ClrRts(FtHandle h) { return Record("ClrRts", Args({h})); }
FtStatus RecordingUsbSerialDriver::SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t writeMs) {
    return Record("SetTimeouts", Args({h, readMs, writeMs}));
}
FtStatus RecordingUsbSerialDriver::SetLatencyTimer(FtHandle h, std::uint8_t ms) {
    return Record("SetLatencyTimer", Args({h, ms}));
}
FtStatus RecordingUsbSerialDriver::Purge(FtHandle h, std::uint32_t mask) { return Record("Purge", Args({h, mask})); }
FtStatus RecordingUsbSerialDriver::GetModemStatus(FtHandle h, std::uint32_t* status) {
    const FtStatus result = Record("GetModemStatus", Args({h}));
    // The modem status is written only on success, so a failing call leaves the caller's value
    // untouched.
    if (result == kFtOk)
        *status = modemStatus;
    return result;
}
FtStatus RecordingUsbSerialDriver::GetDeviceInfo(FtHandle h, DeviceIdentity* out) {
    const FtStatus result = Record("GetDeviceInfo", Args({h}));
    // As with the modem status, the identity is copied out only on success.
    if (result == kFtOk)
        *out = identity;
    return result;
}
FtStatus RecordingUsbSerialDriver::GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                                        std::uint32_t* eventStatus) {
    const FtStatus result = Record("GetStatus", Args({h}));
    // Unlike the other getters, the counters are zeroed even on failure and each pointer may be
    // null, so a caller wanting only the receive count passes nullptr for the rest.
    if (rxBytes) *rxBytes = 0;
    if (txBytes) *txBytes = 0;
    if (eventStatus) *eventStatus = 0;
    return result;
}
FtStatus RecordingUsbSerialDriver::Read(FtHandle h, void*, std::uint32_t count, std::uint32_t* bytesRead) {
    *bytesRead = 0;
    // Never delivers data: bytesRead is zero whatever the status, and the buffer is not touched.
    return Record("Read", Args({h, count}));
}
FtStatus RecordingUsbSerialDriver::Write(FtHandle h, const void*, std::uint32_t count, std::uint32_t* bytesWritten) {
    // Only the length is logged, never the bytes; the whole count is reported as written on
    // success and 0 on failure.
    const FtStatus result = Record("Write", Args({h, count}));
    *bytesWritten = result == kFtOk ? count : 0;
    return result;
}
FtStatus RecordingUsbSerialDriver::Close(FtHandle h) { return Record("Close", Args({h})); }
FtStatus RecordingUsbSerialDriver::WaitForData(FtHandle h, std::uint32_t timeoutMs) {
    // Returns at once with the configured status; the timeout is only logged and no waiting
    // happens.
    return Record("WaitForData", Args({h, timeoutMs}));
}

}  // namespace kelvara::test
