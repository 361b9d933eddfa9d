// The link monitor thread of the base device and the start and stop of the routine threads.
#include <string>

#include "Advanced/Device/CustomDevice_Varn.h"
#include "platform/DiagLog.h"
#include "platform/UserMessage.h"

namespace {

constexpr int kCycleMs = 500;
// Stopping the monitor: up to this many waits of kStopSliceMs for it to leave its loop.
constexpr int kStopSlices = 20;
constexpr int kStopSliceMs = 100;
// A routine checks its stop signal at least every 50 ms (its longest wait inside a pass is the
// echo wait, which the stop signal also ends), so this bound is never reached by a healthy one.
constexpr int kRoutineStopMs = 2000;

}  // namespace

void TCustomDevice_Varn::MonitorLoop() {
    // Nothing happens until the derived constructor has finished (or the device is destroyed
    // half-built).
    while (kelvara::Signal::WaitAny({&startGate_, &monitorStop_}, kStopSliceMs) != 0) {
        if (monitorStop_.IsSet()) {
            monitorExited_.Set();
            return;
        }
    }
    while (!monitorStop_.IsSet()) {
        try {
            MonitorCycle();
        } catch (const std::exception& e) {
            kelvara::DiagLog::Send(e.what());
        }
        monitorStop_.WaitFor(kCycleMs);
    }
    monitorExited_.Set();
}

void TCustomDevice_Varn::MonitorCycle() {
    const TConnectionType kind = ConnectionType();
    bool addressed = false;
    switch (kind) {
    case ctDirectFTDI_ByDescriptor: addressed = !FTDI_Descriptor().empty(); break;
    case ctDirectFTDI_BySerialNumber: addressed = !FTDI_SerialNumber().empty(); break;
    case ctDirectFTDI_ByLocation: addressed = FTDI_LocId() != 0; break;
    default: break;
    }
    if (!addressed) return;

    if (!Connected() && BaudRate() != 0 && Connect(BaudRate())) {
        const std::string who = FTDI_Descriptor() + " (S/N:" + FTDI_SerialNumber() + ")";
        if (Connected() && !readThread_.joinable() && read_.load(std::memory_order_acquire) &&
            StartReadThread())
            kelvara::DiagLog::SendKind(27, who + " ***************** старт потока ЧТЕНИЯ");
        if (Connected() && !writeThread_.joinable() && write_.load(std::memory_order_acquire) &&
            StartWriteThread())
            kelvara::DiagLog::SendKind(27, who + " ***************** старт потока ЗАПИСИ");
    }

    std::uint32_t rx = 0, tx = 0, events = 0;
    if (driver_->GetStatus(DriverHandle(), &rx, &tx, &events) == kelvara::kFtOk) {
        LinkAlive.Set();
        return;
    }
    LinkLost.Set();
    SetConnected(false);
    ForgetLostLink();
    if (kind == ctDirectFTDI_ByLocation && OnAfterDisconnect) OnAfterDisconnect(this);
}

void TCustomDevice_Varn::ForgetLostLink() {
    // The lost device is closed at once rather than when a reconnection replaces its handle, so
    // a board that never comes back leaves no descriptor open either. The routines calling it
    // meanwhile get error statuses from the handle table.
    const kelvara::FtHandle h = DriverHandle();
    if (h == 0 || h == kClosedDriverHandle) return;
    if (driver_->Close(h) != kelvara::kFtOk) return;
    kelvara::FtHandle expected = h;
    driverHandle_.compare_exchange_strong(expected, kClosedDriverHandle);
}

bool TCustomDevice_Varn::StartReadThread() { return StartRoutineThread(true); }
bool TCustomDevice_Varn::StartWriteThread() { return StartRoutineThread(false); }

bool TCustomDevice_Varn::StartRoutineThread(bool isRead) {
    const TDeviceRoutine routine = (isRead ? read_ : write_).load(std::memory_order_acquire);
    if (!routine) {
        kelvara::UserMessage box;
        box.icon = kelvara::MessageIcon::Information;
        box.text = std::string("Чтобы это работало, надо написать CallBack функцию\n") +
                   (isRead ? "и назначить ее обработчику TCustomDevice_Varn::Read"
                           : "и назначить ее обработчику TCustomDevice_Varn::Write");
        box.caption = isRead ? "Не назначена функци чтения!" : "Не назначена функци записи!";
        kelvara::ShowUserMessage(box);
        return false;
    }
    std::thread& thread = isRead ? readThread_ : writeThread_;
    if (thread.joinable()) return true;
    kelvara::Signal& stop = isRead ? readStop_ : writeStop_;
    kelvara::Signal& exited = isRead ? readExited_ : writeExited_;
    stop.Reset();
    exited.Reset();
    try {
        thread = std::thread([this, routine, &exited] {
            routine(this);
            exited.Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TCustomDevice_Varn::StopThreads() {
    std::lock_guard lock(stopMutex_);
    if (monitorThread_.joinable()) {
        monitorStop_.Set();
        for (int i = 0; i < kStopSlices && !monitorExited_.WaitFor(kStopSliceMs); ++i) {
        }
        kelvara::DiagLog::SendKind(45, Name() + " ВЫХОД из ТАЙМЕРА");
        // The monitor has left its loop by now (its longest step is one driver call); joining a
        // thread that would still run is the only way to never free what it uses.
        monitorThread_.join();
    }
    StopRoutineThread(readThread_, readStop_, readExited_);
    StopRoutineThread(writeThread_, writeStop_, writeExited_);
}

void TCustomDevice_Varn::StopRoutineThread(std::thread& thread, kelvara::Signal& stop,
                                           kelvara::Signal& exited) {
    if (!thread.joinable()) return;
    stop.Set();
    if (!exited.WaitFor(kRoutineStopMs))
        kelvara::DiagLog::Send("device routine did not stop in time; waiting for it");
    thread.join();
}
