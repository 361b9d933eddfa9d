/*
 * Opens and closes the serial link of the configured connection type and keeps the device's text
 * settings behind one lock. Connect picks the native port or a USB-serial open by descriptor,
 * location or serial number. It then fills in, from the device record, the identifiers the chosen
 * open did not use. Disconnect closes through the same branch. Handles live in atomics that other
 * threads read, and each open clears its handle first so a failed open leaves no stale one.
 */
#include "Advanced/Device/CustomDevice_Varn.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Advanced/Device/AbandonGuardDriver.h"
#include "link/Rs232.h"
#include "link/SystemDriver.h"
#include "link/Uftdi.h"
#include "platform/DiagLog.h"

namespace {

// Zero-padded upper-case hex of all 32 bits: 255 becomes "000000FF", kClosedDriverHandle
// "FFFFFFFF"; nine bytes hold the eight digits and the NUL.
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Only the three direct-USB kinds count; ctVirtualComPortFTDI is neither this nor native, so
// Connect and Disconnect open and close nothing for it.
bool IsUsbSerial(TConnectionType kind) {
    return kind == ctDirectFTDI_ByDescriptor || kind == ctDirectFTDI_ByLocation ||
           kind == ctDirectFTDI_BySerialNumber;
}

// A handle that refers to an open (or lost but never closed) device.
bool HoldsDevice(kelvara::FtHandle handle) { return handle != 0 && handle != kClosedDriverHandle; }

}  // namespace

// Every driver call, from here and from FTDIList, goes through the abandon guard wrapped around
// the given driver or the system one. The plug watcher's callback only wakes the monitor early.
TCustomDevice_Varn::TCustomDevice_Varn(std::shared_ptr<kelvara::UsbSerialDriver> driver)
    : driver_(std::make_shared<kelvara::AbandonGuardDriver>(driver ? std::move(driver)
                                                                   : kelvara::MakeSystemDriver())) {
    ftdiList_ = std::make_unique<FTDIList>(driver_);
    // Written without the lock: no other thread exists yet, since the monitor starts only at the
    // constructor's end.
    startTelemetryLine_ = "{";
    endTelemetryLine_ = "}";
    separatorTelemetryLine_ = "\t";
    plugWatcher_ = std::make_unique<kelvara::PlugWatcher>(driver_->WatchPlugEvents(), [this] { monitorWake_.Set(); });
    // Without a thread, construction completes without a monitor; nothing will connect.
    monitorThread_.Start([this] { MonitorLoop(); }, driver_);
}

// Threads stop first, so no routine or monitor cycle uses the link while Disconnect closes it and
// the handle is read below.
TCustomDevice_Varn::~TCustomDevice_Varn() {
    StopThreads();
    Disconnect();
    // A link lost and never found again still holds its device.
    const kelvara::FtHandle h = DriverHandle();
    if (!Connected() && HoldsDevice(h) && IsUsbSerial(ConnectionType())) driver_->Close(h);
    ftdiList_.reset();
}

// Every getter goes through here so its copy is made under textMutex_; returning by value leaves
// callers nothing a setter could change under them.
std::string TCustomDevice_Varn::Text(const std::string& field) const {
    std::lock_guard lock(textMutex_);
    return field;
}

std::string TCustomDevice_Varn::Handle() const { return Hex8(NativeHandle()); }
std::string TCustomDevice_Varn::FT_Handle() const { return Hex8(DriverHandle()); }
std::string TCustomDevice_Varn::SerialName() const { return Text(serialName_); }
std::string TCustomDevice_Varn::Name() const { return Text(name_); }
std::string TCustomDevice_Varn::StartTelemetryLine() const { return Text(startTelemetryLine_); }
std::string TCustomDevice_Varn::EndTelemetryLine() const { return Text(endTelemetryLine_); }
std::string TCustomDevice_Varn::SeparatorTelemetryLine() const { return Text(separatorTelemetryLine_); }
std::string TCustomDevice_Varn::DeviceInfo() const { return Text(deviceInfo_); }
std::string TCustomDevice_Varn::Description() const { return Text(description_); }
std::string TCustomDevice_Varn::FTDI_Descriptor() const { return Text(ftdiDescriptor_); }
std::string TCustomDevice_Varn::FTDI_SerialNumber() const { return Text(ftdiSerialNumber_); }

// Each generated setter assigns under the same lock as Text, so a reader sees either the old or
// the new string whole.
#define KELVARA_TEXT_SETTER(Setter, field)                   \
    void TCustomDevice_Varn::Setter(const std::string& value) { \
        std::lock_guard lock(textMutex_);                    \
        field = value;                                       \
    }
KELVARA_TEXT_SETTER(SetSerialName, serialName_)
KELVARA_TEXT_SETTER(SetName, name_)
KELVARA_TEXT_SETTER(SetStartTelemetryLine, startTelemetryLine_)
KELVARA_TEXT_SETTER(SetEndTelemetryLine, endTelemetryLine_)
KELVARA_TEXT_SETTER(SetSeparatorTelemetryLine, separatorTelemetryLine_)
KELVARA_TEXT_SETTER(SetDescription, description_)
KELVARA_TEXT_SETTER(SetFTDI_SerialNumber, ftdiSerialNumber_)
#undef KELVARA_TEXT_SETTER

void TCustomDevice_Varn::SetDeviceInfoText(const std::string& value) {
    std::lock_guard lock(textMutex_);
    deviceInfo_ = value;
}

void TCustomDevice_Varn::SetFTDI_Descriptor(const std::string& value) {
    // Checked before the lock is taken, so CheckDescriptor may itself read the texts without
    // deadlocking on textMutex_.
    if (!CheckDescriptor(value))
        throw std::runtime_error("Unknown device type!!!\nAdvanced\\Device\\CustomDevice_Varn line 71");
    std::lock_guard lock(textMutex_);
    ftdiDescriptor_ = value;
}

bool TCustomDevice_Varn::Connect(std::uint32_t baudRate) {
    // Already up: no events fire and the baud rate is not reapplied.
    if (Connected()) return true;
    if (OnBeforeConnect) OnBeforeConnect(this);

    const TConnectionType kind = ConnectionType();
    // The baudRate argument reaches only USB-serial opens; ctVirtualComPortFTDI matches neither
    // branch, so Connect returns false without opening anything.
    if (kind == ctSerialNative)
        ConnectNative(SerialName(), 19200);
    else if (IsUsbSerial(kind))
        ConnectUsbSerial(kind, baudRate);

    if (Connected()) {
        // Only a USB-serial link gets the record read-back; OnAfterConnect fires only on success,
        // while OnBeforeConnect has already fired even when the open fails.
        if (kind != ctSerialNative) AfterUsbSerialOpen(kind);
        if (OnAfterConnect) OnAfterConnect(this);
    }
    return Connected();
}

bool TCustomDevice_Varn::ConnectNative(const std::string& portName, std::uint32_t rate) {
    // Cleared first, so Handle shows no port while the path is checked; a missing port leaves it
    // cleared.
    nativeHandle_.store(kInvalidNativeHandle, std::memory_order_release);
    const std::string path = Rs232::NativePortPath(portName);
    if (!Rs232::PortExists(path)) {
        SetConnected(false);
        return false;
    }
    // Without line settings the port runs at the rate given (19200 from Connect), whatever
    // BaudRate holds.
    const Rs232::PortHandle port = Rs232::OpenPort(path, rate);
    // Stored before the validity check, so after a failed open NativeHandle holds whatever
    // OpenPort returned for the failure.
    nativeHandle_.store(static_cast<std::uint32_t>(port), std::memory_order_release);
    if (port == Rs232::kInvalidPortHandle) {
        SetConnected(false);
        return false;
    }
    // Stale bytes in the port's buffers are dropped before the link counts as up.
    Rs232::PurgePort(port);
    SetConnected(true);
    return true;
}

bool TCustomDevice_Varn::ConnectUsbSerial(TConnectionType kind, std::uint32_t baudRate) {
    // A handle left behind (a lost link, or the flag cleared by hand) is closed before the new
    // one replaces it, so a replug leaks nothing.
    const kelvara::FtHandle old = DriverHandle();
    if (HoldsDevice(old)) driver_->Close(old);

    // Zero during the open, which HoldsDevice counts as no device; if no case matches or the open
    // fails, it stays 0 and the link is reported down.
    driverHandle_.store(0, std::memory_order_release);
    kelvara::FtHandle h = 0;
    switch (kind) {
    case ctDirectFTDI_ByDescriptor: h = ftdiList_->OpenByDescription(FTDI_Descriptor(), baudRate); break;
    case ctDirectFTDI_ByLocation: h = ftdiList_->OpenByLocation(FTDI_LocId(), baudRate); break;
    case ctDirectFTDI_BySerialNumber: h = ftdiList_->OpenBySerialNumber(FTDI_SerialNumber(), baudRate); break;
    default: break;
    }
    driverHandle_.store(h, std::memory_order_release);
    if (h == 0) {
        SetConnected(false);
        return false;
    }
    // The rate is recorded only after a successful open; AfterUsbSerialOpen applies it through the
    // driver.
    SetBaudRate(baudRate);
    // Both directions are purged, so no bytes from before the open reach the routines.
    driver_->Purge(h, kelvara::kPurgeRx | kelvara::kPurgeTx);
    SetConnected(true);
    return true;
}

void TCustomDevice_Varn::AfterUsbSerialOpen(TConnectionType kind) {
    const kelvara::FtHandle h = DriverHandle();
    // The record of the open handle supplies what the open kind did not use: an open by location
    // takes its descriptor and serial number from it but keeps its location id.
    const DeviceInfoRecord record = ftdiList_->GetDeviceInfo(h);
    if (kind != ctDirectFTDI_ByDescriptor) {
        // The checked writer may refuse; the link is up all the same and the rest of the
        // connection goes on, so the monitor keeps running and starts the routines.
        try {
            // strnlen caps the copy at the field size, so a record text without a terminating NUL
            // is still read within bounds.
            SetFTDI_Descriptor(std::string(record.Description, strnlen(record.Description, sizeof record.Description)));
        } catch (const std::exception& e) {
            kelvara::DiagLog::Send(e.what());
        }
    }
    // A board named KM5061 keeps whatever rate the open set; any other name has BaudRate applied
    // again, and a refusal is only logged with descriptor and serial number.
    if (Name() != "KM5061") {
        if (driver_->SetBaudRate(h, BaudRate()) != kelvara::kFtOk)
            kelvara::DiagLog::SendKind(2, FTDI_Descriptor() + " (S/N:" + FTDI_SerialNumber() +
                                              ") не удалось установить скорость!");
    }
    if (kind != ctDirectFTDI_ByLocation) SetFTDI_LocId(record.LocId);
    if (kind != ctDirectFTDI_BySerialNumber)
        SetFTDI_SerialNumber(std::string(record.SerialNumber, strnlen(record.SerialNumber, sizeof record.SerialNumber)));
}

bool TCustomDevice_Varn::Disconnect() {
    // Already down: returns true with no events.
    if (!Connected()) return true;
    if (OnBeforeDisconnect) OnBeforeDisconnect(this);

    const TConnectionType kind = ConnectionType();
    if (kind == ctSerialNative) {
        // Flags change only when the close succeeds, so a failed close leaves Connected true and
        // the handle in place for a later try.
        if (Rs232::ClosePort(static_cast<Rs232::PortHandle>(NativeHandle()))) {
            nativeHandle_.store(kInvalidNativeHandle, std::memory_order_release);
            SetConnected(false);
        }
    } else if (IsUsbSerial(kind)) {
        const kelvara::FtStatus status = driver_->Close(DriverHandle());
        // The close status is kept for FT_Status whether or not it succeeded.
        SetFT_Status(status);
        if (status == kelvara::kFtOk) {
            // kClosedDriverHandle, not 0, marks a closed handle; HoldsDevice rejects both, so
            // neither the destructor nor the next connect closes it again.
            driverHandle_.store(kClosedDriverHandle, std::memory_order_release);
            SetConnected(false);
        }
    }

    // OnAfterDisconnect fires only when the link is actually down, so not after a failed close.
    if (!Connected() && OnAfterDisconnect) OnAfterDisconnect(this);
    return !Connected();
}
