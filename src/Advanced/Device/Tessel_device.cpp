/*
 * Sets up and tears down the serial-linked board device. The constructor fills the board's Read
 * and Write routines, link settings and telemetry framing. It routes the base's connect and
 * disconnect callbacks to the model's signals and registers those signals for change notification.
 * Only after all that does it open the start gate. The destructor stops the routines, then
 * disconnects, then clears the callbacks and signal listeners.
 */
#include "Advanced/Device/Tessel_device.h"

#include "Advanced/Device/ReadRoutine.h"
#include "Advanced/Device/WriteRoutine.h"

TTesselDevice::TTesselDevice(std::shared_ptr<kelvara::UsbSerialDriver> driver)
    : TCustomDevice_Varn(std::move(driver)) {
    SetReadRoutine(&kelvara::TesselReadRoutine);
    SetWriteRoutine(&kelvara::TesselWriteRoutine);
    // Installed before the gate opens, so the link monitor's first connection already sets
    // BeforeConnect and AfterConnect.
    InstallNotificationHandlers();
    SetFTDI_Descriptor("KM7240 A");
    SetBaudRate(115200);
    SetStartTelemetryLine("\r\n{");
    SetEndTelemetryLine("};");
    SetSeparatorTelemetryLine("\t");
    for (kelvara::Signal* s : {&LinkAlive, &LinkLost, &BeforeConnect, &AfterConnect,
                               &BeforeDisconnect, &AfterDisconnect, &PermissionHintReported})
        WatchForChange(*s);
    // Last: from here on the link monitor may connect and start the routines.
    OpenStartGate();
}

TTesselDevice::~TTesselDevice() {
    // The routines and the handlers use this part of the object, so they end before it does.
    StopThreads();
    // Disconnect runs before the handlers are cleared, so any callback it triggers still finds
    // them installed.
    Disconnect();
    OnBeforeConnect = nullptr;
    OnAfterConnect = nullptr;
    OnBeforeDisconnect = nullptr;
    OnAfterDisconnect = nullptr;
    for (kelvara::Signal* s : {&LinkAlive, &LinkLost, &BeforeConnect, &AfterConnect,
                               &BeforeDisconnect, &AfterDisconnect, &PermissionHintReported})
        s->SetListener(nullptr);
}

void TTesselDevice::InstallNotificationHandlers() {
    OnBeforeConnect = [this](TCustomDevice_Varn*) { BeforeConnect.Set(); };
    OnAfterConnect = [this](TCustomDevice_Varn*) { AfterConnect.Set(); };
    OnBeforeDisconnect = [this](TCustomDevice_Varn*) { BeforeDisconnect.Set(); };
    OnAfterDisconnect = [this](TCustomDevice_Varn*) { AfterDisconnect.Set(); };
}

std::int32_t TTesselDevice::SetDeviceInfo(const std::string& value) {
    SetDeviceInfoText(value);
    // Reports 1 whatever the text, empty included.
    return 1;
}

// Every descriptor passes, an empty one too.
bool TTesselDevice::CheckDescriptor(const std::string&) { return true; }
