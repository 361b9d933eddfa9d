#include "link/libftdi/DirectUsbDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "link/libftdi/ByteRing.h"
#include "link/libftdi/FairMutex.h"
#include "platform/DiagLog.h"

namespace kelvara {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kReadChunk = 4096;
// A full ring is looked at again this often, so that a stop request is seen.
constexpr milliseconds kRoomWait{100};
// A read that comes back empty or timed out at once (which a chip that follows its latency timer
// never does) is followed by this pause, so that a misbehaving device cannot make the reader spin.
constexpr milliseconds kEmptyReadPause{2};
constexpr int kStopWaitMs = 3 * DirectUsbDevice::kReaderTransferMs;
constexpr std::uint32_t kDefaultReadTimeoutMs = 300;
constexpr int kDefaultWriteTimeoutMs = 300;
// A write time-out of 0 means "as long as it takes" to the caller; a USB transfer still needs a
// bound, so it gets this one.
constexpr int kLongestWriteMs = 5000;

bool IsTransient(int result) { return result == kUsbErrorTimeout || result == kUsbErrorInterrupted; }

FtStatus FromLibrary(int result) { return result < 0 ? kFtIoError : kFtOk; }

void CopyText(char* out, std::size_t size, const std::string& text) {
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

struct DirectUsbDevice::Core {
    Core(std::unique_ptr<FtdiContext> ctx, DirectUsbIdentity who, std::size_t ringBytes)
        : context(std::move(ctx)), identity(std::move(who)), ring(ringBytes) {}

    // Runs one library call under the chip's lock, unless the device is closed or gone.
    template <typename Call>
    FtStatus Locked(Call&& call) {
        if (closed.load(std::memory_order_acquire)) return kFtInvalidHandle;
        std::lock_guard guard(lock);
        if (!context) return kFtInvalidHandle;
        if (gone.load(std::memory_order_acquire)) return kFtIoError;
        return call(*context);
    }

    FtStatus Health() const {
        if (closed.load(std::memory_order_acquire)) return kFtInvalidHandle;
        if (gone.load(std::memory_order_acquire)) return kFtIoError;
        return kFtOk;
    }

    void ReadLoop(Signal& stop) {
        std::vector<std::uint8_t> chunk(kReadChunk);
        while (!stop.IsSet() && !ring.Ended()) {
            std::size_t room = ring.WaitForRoom(kRoomWait);
            if (room == 0) continue;   // full: waited above, look at the stop request again
            auto started = std::chrono::steady_clock::now();
            int result = 0;
            {
                std::lock_guard guard(lock);
                if (!context) break;
                int size = static_cast<int>(std::min(room, chunk.size()));
                result = context->ReadData(chunk.data(), size);
                // Filled under the lock, so that a purge cannot fall between the read and the fill.
                if (result > 0) ring.Push(chunk.data(), static_cast<std::size_t>(result));
            }
            if (result < 0 && !IsTransient(result)) {
                gone.store(true, std::memory_order_release);
                ring.End();
                DiagLog::SendValue("Direct USB: the chip stopped answering, libusb status",
                                   static_cast<long long>(result));
                break;
            }
            if (result <= 0 && std::chrono::steady_clock::now() - started < kEmptyReadPause) {
                stop.WaitFor(static_cast<int>(kEmptyReadPause.count()));
            }
        }
    }

    FairMutex lock;
    std::unique_ptr<FtdiContext> context;   // guarded by lock; null once closed
    const DirectUsbIdentity identity;
    ByteRing ring;
    std::atomic<bool> closed{false};
    std::atomic<bool> gone{false};
    std::atomic<std::uint32_t> readTimeoutMs{kDefaultReadTimeoutMs};
};

DirectUsbDevice::DirectUsbDevice(std::unique_ptr<FtdiContext> context, DirectUsbIdentity identity,
                                 std::size_t ringBytes)
    : core_(std::make_shared<Core>(std::move(context), std::move(identity), ringBytes)) {
    core_->context->SetReadTimeout(kReaderTransferMs);
    core_->context->SetWriteTimeout(kDefaultWriteTimeoutMs);
    reader_.Start([core = core_](Signal& stop) { core->ReadLoop(stop); });
}

DirectUsbDevice::~DirectUsbDevice() { Close(); }

FtStatus DirectUsbDevice::ResetDevice() {
    return core_->Locked([](FtdiContext& c) { return FromLibrary(c.ResetDevice()); });
}

FtStatus DirectUsbDevice::SetBaudRate(std::uint32_t rate) {
    if (rate == 0 || rate > 0x7FFFFFFFu) return kFtInvalidBaudRate;
    return core_->Locked([rate](FtdiContext& c) {
        // libftdi answers -1 for a rate the chip cannot make and -2 when the transfer fails.
        int result = c.SetBaudRate(static_cast<int>(rate));
        return result == -1 ? kFtInvalidBaudRate : FromLibrary(result);
    });
}

FtStatus DirectUsbDevice::SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                 std::uint8_t parity) {
    if ((wordLength != 7 && wordLength != 8) || stopBits > 2 || parity > 4) return kFtInvalidParameter;
    return core_->Locked([=](FtdiContext& c) { return FromLibrary(c.SetLineProperty(wordLength, stopBits, parity)); });
}

FtStatus DirectUsbDevice::SetFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) {
    switch (mode) {
        case kFlowNone:
        case kFlowRtsCts:
        case kFlowDtrDsr:
            return core_->Locked([mode](FtdiContext& c) { return FromLibrary(c.SetFlowControl(mode)); });
        case kFlowXonXoff:
            return core_->Locked([=](FtdiContext& c) { return FromLibrary(c.SetFlowControlXonXoff(xon, xoff)); });
        default:
            return kFtInvalidParameter;
    }
}

FtStatus DirectUsbDevice::SetChars(std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar,
                                   std::uint8_t errorEnabled) {
    return core_->Locked([=](FtdiContext& c) -> FtStatus {
        int result = c.SetEventChar(eventChar, eventEnabled ? 1 : 0);
        if (result < 0) return kFtIoError;
        return FromLibrary(c.SetErrorChar(errorChar, errorEnabled ? 1 : 0));
    });
}

FtStatus DirectUsbDevice::SetEventNotification(std::uint32_t mask) {
    // The library has no event notification; the one caller passes no events and no event object.
    if (FtStatus health = core_->Health(); health != kFtOk) return health;
    return mask == 0 ? kFtOk : kFtNotSupported;
}

FtStatus DirectUsbDevice::SetDtr() { return core_->Locked([](FtdiContext& c) { return FromLibrary(c.SetDtr(1)); }); }
FtStatus DirectUsbDevice::ClrDtr() { return core_->Locked([](FtdiContext& c) { return FromLibrary(c.SetDtr(0)); }); }
FtStatus DirectUsbDevice::SetRts() { return core_->Locked([](FtdiContext& c) { return FromLibrary(c.SetRts(1)); }); }
FtStatus DirectUsbDevice::ClrRts() { return core_->Locked([](FtdiContext& c) { return FromLibrary(c.SetRts(0)); }); }

FtStatus DirectUsbDevice::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    return core_->Locked([this, readMs, writeMs](FtdiContext& c) {
        core_->readTimeoutMs.store(readMs, std::memory_order_relaxed);
        int transferMs = writeMs == 0 ? kLongestWriteMs : static_cast<int>(std::min<std::uint32_t>(writeMs, kLongestWriteMs));
        c.SetWriteTimeout(transferMs);
        return kFtOk;
    });
}

FtStatus DirectUsbDevice::SetLatencyTimer(std::uint8_t ms) {
    if (ms == 0) return kFtInvalidParameter;   // the chip counts from 1
    return core_->Locked([ms](FtdiContext& c) { return FromLibrary(c.SetLatencyTimer(ms)); });
}

FtStatus DirectUsbDevice::Purge(std::uint32_t mask) {
    bool rx = (mask & kPurgeRx) != 0;
    bool tx = (mask & kPurgeTx) != 0;
    if (!rx && !tx) return kFtInvalidParameter;
    return core_->Locked([this, rx, tx](FtdiContext& c) {
        int result = c.Flush(rx && tx ? FtdiFlush::Both : rx ? FtdiFlush::Rx : FtdiFlush::Tx);
        // Bytes the reader already fetched are part of the receive buffer the caller means.
        if (rx) core_->ring.Clear();
        return FromLibrary(result);
    });
}

FtStatus DirectUsbDevice::GetModemStatus(std::uint32_t* status) {
    if (status == nullptr) return kFtInvalidParameter;
    return core_->Locked([status](FtdiContext& c) {
        std::uint16_t value = 0;
        int result = c.PollModemStatus(&value);
        // The chip's own layout: modem lines in the low byte (CTS 0x10, DSR 0x20, RI 0x40,
        // DCD 0x80), line status in the high byte; the same bits the caller tests.
        *status = result < 0 ? 0 : value;
        return FromLibrary(result);
    });
}

FtStatus DirectUsbDevice::GetDeviceInfo(DeviceIdentity* identity) {
    if (identity == nullptr) return kFtInvalidParameter;
    if (FtStatus health = core_->Health(); health != kFtOk) return health;
    identity->type = kDeviceTypeDirectUsb;
    identity->id = core_->identity.id;
    CopyText(identity->serialNumber, sizeof identity->serialNumber, core_->identity.serial);
    CopyText(identity->description, sizeof identity->description, core_->identity.description);
    return kFtOk;
}

FtStatus DirectUsbDevice::GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) {
    if (FtStatus health = core_->Health(); health != kFtOk) return health;
    if (rxBytes) *rxBytes = static_cast<std::uint32_t>(core_->ring.Size());
    if (txBytes) *txBytes = 0;       // writes return only once the chip has the bytes
    if (eventStatus) *eventStatus = 0;
    return kFtOk;
}

FtStatus DirectUsbDevice::Read(void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (buffer == nullptr || bytesRead == nullptr) return kFtInvalidParameter;
    if (core_->closed.load(std::memory_order_acquire)) return kFtInvalidHandle;
    if (count == 0) return core_->Health();
    core_->ring.WaitForBytes(count, milliseconds(core_->readTimeoutMs.load(std::memory_order_relaxed)));
    std::size_t taken = core_->ring.Pop(static_cast<std::uint8_t*>(buffer), count);
    *bytesRead = static_cast<std::uint32_t>(taken);
    // Bytes that arrived before the chip went away are still handed out; the error comes after.
    if (taken > 0) return kFtOk;
    return core_->Health();
}

FtStatus DirectUsbDevice::Write(const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (buffer == nullptr || bytesWritten == nullptr || count > 0x7FFFFFFFu) return kFtInvalidParameter;
    return core_->Locked([&](FtdiContext& c) -> FtStatus {
        int result = c.WriteData(static_cast<const std::uint8_t*>(buffer), static_cast<int>(count));
        if (result < 0) return kFtIoError;
        *bytesWritten = static_cast<std::uint32_t>(result);
        return kFtOk;
    });
}

FtStatus DirectUsbDevice::WaitForData(std::uint32_t timeoutMs) {
    if (FtStatus health = core_->Health(); health != kFtOk) return health;
    std::size_t waiting = core_->ring.WaitForBytes(1, milliseconds(timeoutMs));
    if (waiting > 0) return kFtOk;
    return core_->Health();
}

FtStatus DirectUsbDevice::Close() {
    if (core_->closed.exchange(true, std::memory_order_acq_rel)) return kFtInvalidHandle;
    core_->ring.End();   // wakes Read and WaitForData
    reader_.Stop(kStopWaitMs);
    // The fair lock queues Close behind the calls already waiting, so they finish first.
    std::lock_guard guard(core_->lock);
    if (!core_->context) return kFtOk;
    int result = core_->context->CloseDevice();
    core_->context.reset();
    // A chip that is already gone cannot be released any more; for the caller it is closed.
    return core_->gone.load(std::memory_order_acquire) ? kFtOk : FromLibrary(result);
}

}  // namespace kelvara
