/*
 * Fakes one USB-serial device behind UsbSerialDriver. Open matches by description, serial or
 * location and hands out a new handle, with at most one live at a time. Every handle call is
 * checked against the live handle and fails otherwise. Deliver fills the receive queue and Read
 * drains it; WaitForData blocks on the condition variable until data arrives or the handle dies.
 * Write appends to the wire record and then passes each byte to the hook outside the lock, so a
 * scripted board can answer through Deliver. Unplug kills the live handle and empties the queue.
 */
#pragma once
// An in-process USB-serial driver for tests: one device that can be plugged and unplugged, a
// receive queue the test (or a scripted board) fills, a record of every byte the console wrote,
// and counters of the calls that matter. Thread-safe; handles behave like the real handle table
// (a closed or stale handle gives an error status).
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/UsbSerialDriver.h"

namespace kelvara::test {

class FakeUsbSerialDriver : public UsbSerialDriver {
public:
    struct Identity {
        std::string description = "KM7240 A";
        std::string serial = "FT000001";
        std::uint32_t location = 0x114;
    };
    // Called on the writing thread, without the driver's lock, for every byte written.
    using WriteHook = std::function<void(char)>;

    void SetIdentity(const Identity& identity) {
        std::lock_guard lock(mutex_);
        identity_ = identity;
    }
    void SetWriteHook(WriteHook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    void Plug() {
        std::lock_guard lock(mutex_);
        plugged_ = true;
    }
    // The device goes away: every call on its handle fails until it is closed and opened anew.
    void Unplug() {
        {
            std::lock_guard lock(mutex_);
            plugged_ = false;
            // The handle stays in held_, so HandlesHeld still counts it until Close.
            live_ = 0;
            rx_.clear();
        }
        // Wakes any WaitForData so it returns invalid handle.
        cv_.notify_all();
    }
    void SetBaudRateFails(bool fails) {
        std::lock_guard lock(mutex_);
        baudFails_ = fails;
    }
    // Bytes from the device to the console.
    void Deliver(std::string_view bytes) {
        {
            std::lock_guard lock(mutex_);
            // Bytes delivered while no handle is open are dropped, not kept for the next open.
            if (live_ == 0) return;
            rx_.insert(rx_.end(), bytes.begin(), bytes.end());
        }
        cv_.notify_all();
    }

    std::string Wire() const {
        std::lock_guard lock(mutex_);
        return wire_;
    }
    int OpenCount() const { return Locked(openCount_); }
    int OpenAttempts() const { return Locked(openAttempts_); }
    int BaudRateCalls() const { return Locked(baudCalls_); }
    int PurgeCount() const { return Locked(purgeCount_); }
    // Calls of Write, GetStatus and WaitForData, whatever their result.
    int WriteCalls() const { return Locked(writeCalls_); }
    int PollCalls() const { return Locked(pollCalls_); }
    // Every purge mask given, in order.
    std::vector<std::uint32_t> PurgeMasks() const {
        std::lock_guard lock(mutex_);
        return purgeMasks_;
    }
    // Handles opened and not yet closed (a lost link's handle counts until it is closed).
    int HandlesHeld() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(held_.size());
    }
    std::uint32_t LastOpenLocation() const { return Locked(lastLocation_); }
    std::string LastOpenAddress() const {
        std::lock_guard lock(mutex_);
        return lastAddress_;
    }
    OpenMode LastOpenMode() const {
        std::lock_guard lock(mutex_);
        return lastMode_;
    }

    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode, FtHandle* handle) override {
        std::lock_guard lock(mutex_);
        ++openAttempts_;
        lastAddress_ = address;
        lastLocation_ = location;
        lastMode_ = mode;
        // A failed open leaves the caller's handle at 0.
        if (handle) *handle = 0;
        // Fails as not found while unplugged or while a handle is live, so a second open before
        // Close fails.
        if (!plugged_ || live_ != 0) return kFtDeviceNotFound;
        const bool match = (mode == kOpenByDescription && address == identity_.description) ||
                           (mode == kOpenBySerialNumber && address == identity_.serial) ||
                           (mode == kOpenByLocation && location == identity_.location);
        if (!match) return kFtDeviceNotFound;
        // Handles count up from 0x1001 and are never reused: the first open gets 0x1001 and a
        // reopen gets 0x1002. A stale handle therefore never matches live_.
        live_ = nextHandle_++;
        held_.insert(live_);
        ++openCount_;
        // Emptied so bytes from an earlier session cannot reach the new handle.
        rx_.clear();
        *handle = live_;
        return kFtOk;
    }
    FtStatus Close(FtHandle h) override {
        {
            std::lock_guard lock(mutex_);
            // An unknown or already closed handle gives invalid handle. A handle left dead by
            // Unplug still closes with kFtOk.
            if (held_.erase(h) == 0) return kFtInvalidHandle;
            if (h == live_) live_ = 0;
        }
        // Wakes a WaitForData on the closed handle.
        cv_.notify_all();
        return kFtOk;
    }
    FtStatus ResetDevice(FtHandle h) override { return Check(h); }
    FtStatus SetBaudRate(FtHandle h, std::uint32_t) override {
        std::lock_guard lock(mutex_);
        // Counted before the handle check, so calls on dead handles count too.
        ++baudCalls_;
        if (h == 0 || h != live_) return kFtInvalidHandle;
        // The open configures the rate once through here; only later calls may be made to fail.
        return baudFails_ && baudCalls_ > 1 ? kFtInvalidBaudRate : kFtOk;
    }
    FtStatus SetDataCharacteristics(FtHandle h, std::uint8_t, std::uint8_t, std::uint8_t) override { return Check(h); }
    FtStatus SetFlowControl(FtHandle h, std::uint16_t, std::uint8_t, std::uint8_t) override { return Check(h); }
    FtStatus SetChars(FtHandle h, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return Check(h); }
    FtStatus SetEventNotification(FtHandle h, std::uint32_t) override { return Check(h); }
    FtStatus SetDtr(FtHandle h) override { return Check(h); }
    FtStatus ClrDtr(FtHandle h) override { return Check(h); }
    FtStatus SetRts(FtHandle h) override { return Check(h); }
    FtStatus ClrRts(FtHandle h) override { return Check(h); }
    FtStatus SetTimeouts(FtHandle h, std::uint32_t, std::uint32_t) override { return Check(h); }
    FtStatus SetLatencyTimer(FtHandle h, std::uint8_t) override { return Check(h); }
    FtStatus Purge(FtHandle h, std::uint32_t mask) override {
        std::lock_guard lock(mutex_);
        ++purgeCount_;
        purgeMasks_.push_back(mask);
        if (h == 0 || h != live_) return kFtInvalidHandle;
        if (mask & kPurgeRx) rx_.clear();
        return kFtOk;
    }
    FtStatus GetModemStatus(FtHandle h, std::uint32_t* status) override {
        // Always reports CTS and DSR. The status is filled in even when the handle check fails.
        if (status) *status = kModemCts | kModemDsr;
        return Check(h);
    }
    FtStatus GetDeviceInfo(FtHandle h, DeviceIdentity* identity) override {
        std::lock_guard lock(mutex_);
        if (h == 0 || h != live_) return kFtInvalidHandle;
        *identity = DeviceIdentity{};
        std::strncpy(identity->serialNumber, identity_.serial.c_str(), sizeof identity->serialNumber - 1);
        std::strncpy(identity->description, identity_.description.c_str(), sizeof identity->description - 1);
        identity->id = 0x04036001;
        return kFtOk;
    }
    FtStatus GetStatus(FtHandle h, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* events) override {
        std::lock_guard lock(mutex_);
        ++pollCalls_;
        if (h == 0 || h != live_) return kFtInvalidHandle;
        *rx = static_cast<std::uint32_t>(rx_.size());
        *tx = 0;
        *events = 0;
        return kFtOk;
    }
    FtStatus Read(FtHandle h, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override {
        std::lock_guard lock(mutex_);
        *bytesRead = 0;
        if (h == 0 || h != live_) return kFtInvalidHandle;
        auto* out = static_cast<char*>(buffer);
        // Copies up to count bytes in arrival order. An empty queue returns kFtOk with zero bytes
        // read.
        while (*bytesRead < count && !rx_.empty()) {
            out[(*bytesRead)++] = rx_.front();
            rx_.pop_front();
        }
        return kFtOk;
    }
    FtStatus Write(FtHandle h, const void* buffer, std::uint32_t count, std::uint32_t* written) override {
        WriteHook hook;
        std::string bytes(static_cast<const char*>(buffer), count);
        {
            std::lock_guard lock(mutex_);
            ++writeCalls_;
            *written = 0;
            // A dead handle gives kFtIoError here, unlike the other calls, and nothing is added to
            // the wire record.
            if (h == 0 || h != live_) return kFtIoError;
            wire_ += bytes;
            *written = count;
            // The hook is copied under the lock and run after it is released. A hook that calls
            // Deliver, which takes the mutex, then cannot deadlock.
            hook = hook_;
        }
        if (hook)
            for (char c : bytes) hook(c);
        return kFtOk;
    }
    FtStatus WaitForData(FtHandle h, std::uint32_t timeoutMs) override {
        std::unique_lock lock(mutex_);
        ++pollCalls_;
        if (h == 0 || h != live_) return kFtInvalidHandle;
        // Returns early on data, or when Unplug or Close ends the handle. A plain time-out with no
        // data still yields kFtOk.
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !rx_.empty() || h != live_; });
        return h == live_ ? kFtOk : kFtInvalidHandle;
    }

private:
    FtStatus Check(FtHandle h) const {
        std::lock_guard lock(mutex_);
        return h != 0 && h == live_ ? kFtOk : kFtInvalidHandle;
    }
    template <typename T>
    T Locked(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Identity identity_;
    WriteHook hook_;
    bool plugged_ = true;
    bool baudFails_ = false;
    FtHandle live_ = 0;
    FtHandle nextHandle_ = 0x1001;
    std::set<FtHandle> held_;
    std::deque<char> rx_;
    std::string wire_;
    int openCount_ = 0;
    int openAttempts_ = 0;
    int baudCalls_ = 0;
    int purgeCount_ = 0;
    int writeCalls_ = 0;
    int pollCalls_ = 0;
    std::vector<std::uint32_t> purgeMasks_;
    std::uint32_t lastLocation_ = 0;
    std::string lastAddress_;
    OpenMode lastMode_ = kOpenByDescription;
};

}  // namespace kelvara::test
