#include "Advanced/Device/DeviceThread.h"

#include <system_error>

#include "platform/DiagLog.h"

namespace kelvara {
namespace {

// The abandonment flag of the DeviceThread running on this thread; null on every other thread
// (the owner's calls are never cut short).
thread_local const std::atomic<bool>* currentAbandoned = nullptr;

}  // namespace

void LeaveIfAbandoned() {
    if (currentAbandoned != nullptr && currentAbandoned->load(std::memory_order_acquire)) throw ThreadAbandoned{};
}

DeviceThread::~DeviceThread() {
    // An owner that did not call Finish: never destroy a joinable thread.
    if (thread_.joinable()) Finish(0, "device thread");
}

bool DeviceThread::Start(std::function<void()> body, std::shared_ptr<UsbSerialDriver> keepAlive) {
    auto life = std::make_shared<Life>();
    life->keepAlive = std::move(keepAlive);
    try {
        thread_ = std::thread([life, body = std::move(body)] {
            currentAbandoned = &life->abandoned;
            try {
                body();
            } catch (const ThreadAbandoned&) {
                // The owner has moved on; nothing of the device may be touched any more.
            }
            currentAbandoned = nullptr;
            life->finished.Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    life_ = std::move(life);
    return true;
}

bool DeviceThread::Finish(int timeoutMs, const std::string& name) {
    if (!thread_.joinable()) return true;
    if (life_->finished.WaitFor(timeoutMs)) {
        thread_.join();
        return true;
    }
    life_->abandoned.store(true, std::memory_order_release);
    // The flag may have been set just as the body returned on its own; either way it ends by
    // itself now, holding the driver.
    thread_.detach();
    DiagLog::Send(name + " did not stop in time; left to finish by itself");
    return false;
}

}  // namespace kelvara
