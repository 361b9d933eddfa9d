/*
 * Passes each of the driver's operations to the inner driver with the same arguments and returns
 * the inner status unchanged, calling the AfterCall hook once in between. The hook sees neither
 * the operation nor its result. A subclass that needs either overrides the operation itself; one
 * that only has to act after every call overrides AfterCall alone.
 */
#include "link/ForwardingDriver.h"

namespace kelvara {

// AfterCall runs whether the open succeeded or not, and only after the inner driver has written
// the handle.
FtStatus ForwardingDriver::Open(const std::string& address, std::uint32_t location, OpenMode mode, FtHandle* handle) {
    const FtStatus result = inner_->Open(address, location, mode, handle);
    AfterCall();
    return result;
}

// The result is saved before AfterCall, so the hook cannot change the status the caller receives.
FtStatus ForwardingDriver::ResetDevice(FtHandle h) {
    const FtStatus result = inner_->ResetDevice(h);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetBaudRate(FtHandle h, std::uint32_t rate) {
    const FtStatus result = inner_->SetBaudRate(h, rate);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) {
    const FtStatus result = inner_->SetDataCharacteristics(h, wordLength, stopBits, parity);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    const FtStatus result = inner_->SetFlowControl(h, mode, xon, xoff);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar, std::uint8_t errorEnabled) {
    const FtStatus result = inner_->SetChars(h, eventChar, eventEnabled, errorChar, errorEnabled);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetEventNotification(FtHandle h, std::uint32_t mask) {
    const FtStatus result = inner_->SetEventNotification(h, mask);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetDtr(FtHandle h) {
    const FtStatus result = inner_->SetDtr(h);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::ClrDtr(FtHandle h) {
    const FtStatus result = inner_->ClrDtr(h);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetRts(FtHandle h) {
    const FtStatus result = inner_->SetRts(h);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::ClrRts(FtHandle h) {
    const FtStatus result = inner_->ClrRts(h);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t writeMs) {
    const FtStatus result = inner_->SetTimeouts(h, readMs, writeMs);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::SetLatencyTimer(FtHandle h, std::uint8_t ms) {
    const FtStatus result = inner_->SetLatencyTimer(h, ms);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::Purge(FtHandle h, std::uint32_t mask) {
    const FtStatus result = inner_->Purge(h, mask);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::GetModemStatus(FtHandle h, std::uint32_t* status) {
    const FtStatus result = inner_->GetModemStatus(h, status);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::GetDeviceInfo(FtHandle h, DeviceIdentity* identity) {
    const FtStatus result = inner_->GetDeviceInfo(h, identity);
    AfterCall();
    return result;
}

FtStatus ForwardingDriver::GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) {
    const FtStatus result = inner_->GetStatus(h, rxBytes, txBytes, eventStatus);
    AfterCall();
    return result;
}

// The hook runs only once the inner Read has returned, so when the read blocks the hook waits with
// it.
FtStatus ForwardingDriver::Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    const FtStatus result = inner_->Read(h, buffer, count, bytesRead);
    AfterCall();
    return result;
}

// bytesWritten is passed on as given; this layer neither clears nor checks it.
FtStatus ForwardingDriver::Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) {
    const FtStatus result = inner_->Write(h, buffer, count, bytesWritten);
    AfterCall();
    return result;
}

// AfterCall runs after the inner Close just as after any other call, also when the handle was not
// open.
FtStatus ForwardingDriver::Close(FtHandle h) {
    const FtStatus result = inner_->Close(h);
    AfterCall();
    return result;
}

// Same order as every other operation: the hook runs once the inner wait has returned, whatever
// ended it.
FtStatus ForwardingDriver::WaitForData(FtHandle h, std::uint32_t timeoutMs) {
    const FtStatus result = inner_->WaitForData(h, timeoutMs);
    AfterCall();
    return result;
}

}  // namespace kelvara
