#include "Advanced/Device/AbandonGuardDriver.h"

#include "Advanced/Device/DeviceThread.h"

namespace kelvara {

FtStatus AbandonGuardDriver::Open(const std::string& address, std::uint32_t location, OpenMode mode, FtHandle* handle) {
    const FtStatus result = inner_->Open(address, location, mode, handle);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::ResetDevice(FtHandle h) {
    const FtStatus result = inner_->ResetDevice(h);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetBaudRate(FtHandle h, std::uint32_t rate) {
    const FtStatus result = inner_->SetBaudRate(h, rate);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetDataCharacteristics(FtHandle h, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) {
    const FtStatus result = inner_->SetDataCharacteristics(h, wordLength, stopBits, parity);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetFlowControl(FtHandle h, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    const FtStatus result = inner_->SetFlowControl(h, mode, xon, xoff);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetChars(FtHandle h, std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar, std::uint8_t errorEnabled) {
    const FtStatus result = inner_->SetChars(h, eventChar, eventEnabled, errorChar, errorEnabled);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetEventNotification(FtHandle h, std::uint32_t mask) {
    const FtStatus result = inner_->SetEventNotification(h, mask);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetDtr(FtHandle h) {
    const FtStatus result = inner_->SetDtr(h);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::ClrDtr(FtHandle h) {
    const FtStatus result = inner_->ClrDtr(h);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetRts(FtHandle h) {
    const FtStatus result = inner_->SetRts(h);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::ClrRts(FtHandle h) {
    const FtStatus result = inner_->ClrRts(h);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetTimeouts(FtHandle h, std::uint32_t readMs, std::uint32_t writeMs) {
    const FtStatus result = inner_->SetTimeouts(h, readMs, writeMs);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::SetLatencyTimer(FtHandle h, std::uint8_t ms) {
    const FtStatus result = inner_->SetLatencyTimer(h, ms);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::Purge(FtHandle h, std::uint32_t mask) {
    const FtStatus result = inner_->Purge(h, mask);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::GetModemStatus(FtHandle h, std::uint32_t* status) {
    const FtStatus result = inner_->GetModemStatus(h, status);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::GetDeviceInfo(FtHandle h, DeviceIdentity* identity) {
    const FtStatus result = inner_->GetDeviceInfo(h, identity);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::GetStatus(FtHandle h, std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) {
    const FtStatus result = inner_->GetStatus(h, rxBytes, txBytes, eventStatus);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    const FtStatus result = inner_->Read(h, buffer, count, bytesRead);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) {
    const FtStatus result = inner_->Write(h, buffer, count, bytesWritten);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::Close(FtHandle h) {
    const FtStatus result = inner_->Close(h);
    LeaveIfAbandoned();
    return result;
}

FtStatus AbandonGuardDriver::WaitForData(FtHandle h, std::uint32_t timeoutMs) {
    const FtStatus result = inner_->WaitForData(h, timeoutMs);
    LeaveIfAbandoned();
    return result;
}

}  // namespace kelvara
