#pragma once
// The base of every device driven over a serial link: connection settings, opening and closing the
// link, and the link monitor thread that (re)connects on its own and starts the derived class's
// Read and Write routines once the link first comes up. The monitor looks at the link when the
// driver's plug events say a device came or went, when a routine finds the link failing, and in
// any case every 500 ms, the fallback for what no event covers. Every thread
// is stopped with a bounded wait; one that overruns it is left behind (DeviceThread) and the
// owner goes on.
//
// Threads: the owner's thread (settings, Connected, Disconnect, destruction), the link monitor
// (Connect, status check), and the derived Read and Write routines. Every field they share is an
// atomic; the texts are guarded by a small lock and handed out as copies.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <vector>

#include "Advanced/Device/DeviceThread.h"
#include "link/PlugWatcher.h"
#include "link/UsbSerialDriver.h"
#include "platform/Signal.h"

class FTDIList;

enum TConnectionType : std::uint8_t {
    ctSerialNative = 0,
    ctVirtualComPortFTDI = 1,
    ctDirectFTDI_ByDescriptor = 2,
    ctDirectFTDI_ByLocation = 3,
    ctDirectFTDI_BySerialNumber = 4,
};

class TCustomDevice_Varn;

// A routine thread's body: runs until its stop signal is set, returns its exit code.
using TDeviceRoutine = int (*)(TCustomDevice_Varn* device);
// A notification: called with the device on the thread that performs the step.
using TNotifyEvent = std::function<void(TCustomDevice_Varn* sender)>;

// Native port handle value of "no port open".
inline constexpr std::uint32_t kInvalidNativeHandle = 0xFFFFFFFFu;
// Driver handle value after a successful close.
inline constexpr kelvara::FtHandle kClosedDriverHandle = 0xFFFFFFFFu;

class TCustomDevice_Varn {
public:
    // driver: the USB-serial driver the link goes through; null takes the system driver with its
    // backends (kernel tty, virtual ports, direct USB). Tests pass a fake.
    explicit TCustomDevice_Varn(std::shared_ptr<kelvara::UsbSerialDriver> driver = nullptr);
    virtual ~TCustomDevice_Varn();

    TCustomDevice_Varn(const TCustomDevice_Varn&) = delete;
    TCustomDevice_Varn& operator=(const TCustomDevice_Varn&) = delete;

    // Opens the link of the current ConnectionType; true when connected afterwards. Only the link
    // monitor calls it in this program.
    bool Connect(std::uint32_t baudRate);
    // Closes the link; true when disconnected afterwards. Threads keep running.
    bool Disconnect();

    // Published properties.
    std::string Handle() const;       // native port handle, 8 uppercase hex digits
    std::string FT_Handle() const;    // driver handle, 8 uppercase hex digits
    std::string SerialName() const;
    void SetSerialName(const std::string& value);
    std::string Name() const;         // the base's own; never written by the base
    std::string StartTelemetryLine() const;
    void SetStartTelemetryLine(const std::string& value);
    std::string EndTelemetryLine() const;
    void SetEndTelemetryLine(const std::string& value);
    std::string SeparatorTelemetryLine() const;
    void SetSeparatorTelemetryLine(const std::string& value);
    std::uint32_t DeviceID() const { return deviceId_.load(std::memory_order_relaxed); }
    std::uint32_t BaudRate() const { return baudRate_.load(std::memory_order_relaxed); }
    void SetBaudRate(std::uint32_t value) { baudRate_.store(value, std::memory_order_relaxed); }
    bool Connected() const { return connected_.load(std::memory_order_acquire) != 0; }
    void SetConnected(bool value) {
        if (value && !Connected()) links_.fetch_add(1, std::memory_order_acq_rel);
        connected_.store(value ? 1 : 0, std::memory_order_release);
    }
    // How many times the link has come up. A routine that slept through a lost link and a new one
    // sees it change: what it awaited belonged to the link before.
    std::uint64_t LinksOpened() const { return links_.load(std::memory_order_acquire); }
    std::int32_t LogEnabled() const { return logEnabled_.load(std::memory_order_relaxed); }
    void SetLogEnabled(std::int32_t value) { logEnabled_.store(value, std::memory_order_relaxed); }
    std::string DeviceInfo() const;
    void SetDeviceInfoProperty(const std::string& value) { SetDeviceInfo(value); }
    std::string Description() const;
    void SetDescription(const std::string& value);
    std::string FTDI_Descriptor() const;
    // Checked: throws std::runtime_error("Unknown device type!!!...") when CheckDescriptor refuses
    // the text, which then keeps its old value.
    void SetFTDI_Descriptor(const std::string& value);
    std::string FTDI_SerialNumber() const;
    void SetFTDI_SerialNumber(const std::string& value);
    std::uint32_t FTDI_LocId() const { return locId_.load(std::memory_order_relaxed); }
    void SetFTDI_LocId(std::uint32_t value) { locId_.store(value, std::memory_order_relaxed); }
    TConnectionType ConnectionType() const { return connectionType_.load(std::memory_order_relaxed); }
    void SetConnectionType(TConnectionType value) { connectionType_.store(value, std::memory_order_relaxed); }

    // Status of the driver's last close (the Read routine also stores its status queries here).
    kelvara::FtStatus FT_Status() const { return ftStatus_.load(std::memory_order_relaxed); }
    void SetFT_Status(kelvara::FtStatus value) { ftStatus_.store(value, std::memory_order_relaxed); }

    // Virtual operations every derived class provides.
    virtual std::int32_t SetDeviceInfo(const std::string& value) = 0;
    virtual bool CheckDescriptor(const std::string& descriptor) = 0;

    // What the routines use: the driver, the current handle (read afresh on every call, since a
    // reconnection replaces it) and their own stop signals.
    kelvara::UsbSerialDriver& Driver() const { return *driver_; }
    kelvara::FtHandle DriverHandle() const { return driverHandle_.load(std::memory_order_acquire); }
    std::uint32_t NativeHandle() const { return nativeHandle_.load(std::memory_order_acquire); }
    kelvara::Signal& ReadStop() { return readStop_; }
    kelvara::Signal& WriteStop() { return writeStop_; }

    // Set by the link monitor, cleared by their consumer.
    kelvara::Signal LinkLost;
    kelvara::Signal LinkAlive;
    // Set by the link monitor when a board was found that the user may not open; the hints say
    // why and how to fix it (the diagnostic log has them too).
    // Also set when the board's port is held by another program: the hint names the holder.
    kelvara::Signal PermissionHintReported;
    std::vector<std::string> TakePermissionHints();
    // The last "in use by ..." of this device's port since its last connection; empty when none.
    std::string PortBusyReport();

    // The link monitor's cycle: 500 ms; tests shorten it. A new value ends the current wait.
    static constexpr int kMonitorCycleMs = 500;
    void SetMonitorCycleMs(int value);
    // Makes the link monitor look at the link now instead of at the end of its cycle: a routine
    // calls it when the driver starts failing on a link that was up, so an unplug is noticed at
    // once. Any thread.
    void CheckLinkSoon() { monitorWake_.Set(); }
    // Whether plug events wake the link monitor (false: the driver has none, the cycle alone).
    bool WatchesPlugEvents() const { return plugWatcher_ && plugWatcher_->Watching(); }

    // Connection notification events: the base never touches them; a derived class sets them
    // from its notification handlers, the window polls and clears them.
    kelvara::Signal AfterConnect;
    kelvara::Signal BeforeConnect;
    kelvara::Signal AfterDisconnect;
    kelvara::Signal BeforeDisconnect;

protected:
    // Filled by the derived constructor before it opens the start gate.
    void SetReadRoutine(TDeviceRoutine routine) { read_.store(routine, std::memory_order_release); }
    void SetWriteRoutine(TDeviceRoutine routine) { write_.store(routine, std::memory_order_release); }
    TNotifyEvent OnBeforeConnect;
    TNotifyEvent OnAfterConnect;
    TNotifyEvent OnBeforeDisconnect;
    TNotifyEvent OnAfterDisconnect;
    void SetName(const std::string& value);   // for derived classes; the base never writes it
    void SetDeviceInfoText(const std::string& value);   // what a SetDeviceInfo stores

    // The link monitor starts with the base constructor but does nothing until the most derived
    // constructor calls this as its last step: before that the object is still being built
    // (slots, handlers, settings, the vtable).
    void OpenStartGate() { startGate_.Set(); }

    // Stops the link monitor, then the Read and Write routines, each with a bounded wait (a thread
    // that overruns it is left behind, logged). A derived destructor calls it first, so no routine
    // runs while the derived part is torn down; the base destructor calls it again (then it does
    // nothing).
    void StopThreads();

    // Starting the routine threads (link monitor thread only); false when the slot is empty or
    // the thread could not be created.
    bool StartReadThread();
    bool StartWriteThread();

private:
    void MonitorLoop();
    void MonitorCycle();
    bool ConnectNative(const std::string& portName, std::uint32_t rate);
    bool ConnectUsbSerial(TConnectionType kind, std::uint32_t baudRate);
    void AfterUsbSerialOpen(TConnectionType kind);
    void ForgetLostLink();
    bool StartRoutineThread(bool isRead);
    void StopRoutineThread(kelvara::DeviceThread& thread, kelvara::Signal& stop, const char* name);
    void CollectPermissionHints(bool connected);
    void StartRoutinesOnce();
    std::string ThreadName(const char* thread) const;
    std::string Text(const std::string& field) const;

    std::shared_ptr<kelvara::UsbSerialDriver> driver_;

    std::atomic<std::uint32_t> nativeHandle_{kInvalidNativeHandle};
    std::atomic<kelvara::FtHandle> driverHandle_{0};
    std::atomic<kelvara::FtStatus> ftStatus_{0};
    std::atomic<std::int32_t> connected_{0};
    std::atomic<std::uint64_t> links_{0};
    std::atomic<std::uint32_t> deviceId_{0};
    std::atomic<std::int32_t> logEnabled_{0};
    std::atomic<std::uint32_t> baudRate_{0};
    std::atomic<TConnectionType> connectionType_{ctSerialNative};
    std::atomic<std::uint32_t> locId_{0};
    std::atomic<TDeviceRoutine> read_{nullptr};
    std::atomic<TDeviceRoutine> write_{nullptr};
    std::atomic<int> monitorCycleMs_{kMonitorCycleMs};

    mutable std::mutex textMutex_;
    std::string startTelemetryLine_;
    std::string endTelemetryLine_;
    std::string separatorTelemetryLine_;
    std::string deviceInfo_;
    std::string description_;
    std::string ftdiDescriptor_;
    std::string ftdiSerialNumber_;
    std::string serialName_;
    std::string name_;

    std::unique_ptr<FTDIList> ftdiList_;

    std::mutex hintsMutex_;
    std::vector<std::string> permissionHints_;
    std::string portBusy_;

    kelvara::Signal startGate_;
    kelvara::Signal monitorStop_;
    kelvara::Signal monitorWake_;
    std::unique_ptr<kelvara::PlugWatcher> plugWatcher_;
    kelvara::DeviceThread monitorThread_;
    kelvara::Signal readStop_;
    kelvara::DeviceThread readThread_;
    kelvara::Signal writeStop_;
    kelvara::DeviceThread writeThread_;
    std::mutex stopMutex_;   // StopThreads may be reached from two destructors
};
