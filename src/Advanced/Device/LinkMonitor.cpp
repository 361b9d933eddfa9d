// The link monitor thread of the base device and the start and stop of the routine threads.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Advanced/Device/CustomDevice_Varn.h"
#include "link/PermissionHint.h"
#include "platform/DiagLog.h"
#include "platform/UserMessage.h"

namespace {

constexpr int kStopSliceMs = 100;
// The monitor's longest step is one driver call; every wait of a routine ends on its stop signal
// (the Read routine's data wait after at most 50 ms, the Write routine's sleeps and echo waits
// at once): only a driver call that hangs makes a thread overrun these.
constexpr int kMonitorStopMs = 2000;
constexpr int kRoutineStopMs = 2000;

}  // namespace

void TCustomDevice_Varn::MonitorLoop() {
    // Nothing happens until the derived constructor has finished (or the device is destroyed
    // half-built).
    while (kelvara::Signal::WaitAny({&startGate_, &monitorStop_}, kStopSliceMs) != 0) {
        if (monitorStop_.IsSet()) return;
    }
    while (!monitorStop_.IsSet()) {
        try {
            MonitorCycle();
        } catch (const std::exception& e) {
            kelvara::DiagLog::Send(e.what());
        }
        kelvara::Signal::WaitAny({&monitorStop_, &monitorWake_}, monitorCycleMs_.load(std::memory_order_relaxed));
        monitorWake_.Reset();
    }
}

void TCustomDevice_Varn::SetMonitorCycleMs(int value) {
    monitorCycleMs_.store(value, std::memory_order_relaxed);
    monitorWake_.Set();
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

    if (!Connected() && BaudRate() != 0) {
        const bool connected = Connect(BaudRate());
        CollectPermissionHints();
        if (connected) StartRoutinesOnce();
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

void TCustomDevice_Varn::StartRoutinesOnce() {
    const std::string who = FTDI_Descriptor() + " (S/N:" + FTDI_SerialNumber() + ")";
    if (Connected() && !readThread_.Running() && read_.load(std::memory_order_acquire) && StartReadThread())
        kelvara::DiagLog::SendKind(27, who + " ***************** старт потока ЧТЕНИЯ");
    if (Connected() && !writeThread_.Running() && write_.load(std::memory_order_acquire) && StartWriteThread())
        kelvara::DiagLog::SendKind(27, who + " ***************** старт потока ЗАПИСИ");
}

void TCustomDevice_Varn::CollectPermissionHints() {
    std::vector<std::string> hints = kelvara::TakeReportedPermissionHints();
    if (hints.empty()) return;
    {
        std::lock_guard lock(hintsMutex_);
        permissionHints_.insert(permissionHints_.end(), std::make_move_iterator(hints.begin()),
                                std::make_move_iterator(hints.end()));
    }
    PermissionHintReported.Set();
}

std::vector<std::string> TCustomDevice_Varn::TakePermissionHints() {
    std::lock_guard lock(hintsMutex_);
    return std::exchange(permissionHints_, {});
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
    kelvara::DeviceThread& thread = isRead ? readThread_ : writeThread_;
    if (thread.Running()) return true;
    (isRead ? readStop_ : writeStop_).Reset();
    return thread.Start([this, routine] { routine(this); }, driver_);
}

std::string TCustomDevice_Varn::ThreadName(const char* thread) const {
    const std::string name = Name();
    return name.empty() ? thread : name + " " + thread;
}

void TCustomDevice_Varn::StopThreads() {
    std::lock_guard lock(stopMutex_);
    if (monitorThread_.Running()) {
        monitorStop_.Set();
        monitorThread_.Finish(kMonitorStopMs, ThreadName("link monitor"));
        kelvara::DiagLog::SendKind(45, Name() + " ВЫХОД из ТАЙМЕРА");
    }
    StopRoutineThread(readThread_, readStop_, "Read routine");
    StopRoutineThread(writeThread_, writeStop_, "Write routine");
}

void TCustomDevice_Varn::StopRoutineThread(kelvara::DeviceThread& thread, kelvara::Signal& stop,
                                           const char* name) {
    if (!thread.Running()) return;
    stop.Set();
    thread.Finish(kRoutineStopMs, ThreadName(name));
}
