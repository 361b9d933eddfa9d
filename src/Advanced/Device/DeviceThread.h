#pragma once
// One of the device's threads (link monitor, Read, Write) with a bounded stop. A thread that is
// not done within its bound is left to finish by itself: it is detached and marked abandoned,
// and the driver it calls goes on living through shared ownership. When its stuck driver call
// finally returns, the guard driver (AbandonGuardDriver) ends the thread right there, before it
// can touch the device it belonged to, which may be gone by then.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/UsbSerialDriver.h"
#include "platform/Signal.h"

namespace kelvara {

// Thrown on an abandoned thread when a driver call returns; caught only by DeviceThread's own
// frame. Deliberately not a std::exception, so no handler on the way takes it for an error.
struct ThreadAbandoned {};

// Throws ThreadAbandoned when the calling thread is a DeviceThread its owner has given up on.
void LeaveIfAbandoned();

class DeviceThread {
public:
    DeviceThread() = default;
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;
    ~DeviceThread();

    // keepAlive: what the body may still be inside of when it is abandoned (the driver).
    // False when the thread could not be created.
    bool Start(std::function<void()> body, std::shared_ptr<UsbSerialDriver> keepAlive);
    bool Running() const { return thread_.joinable(); }

    // Waits up to timeoutMs for the body to return and joins it; otherwise abandons the thread,
    // logs it under `name` and returns false at once.
    bool Finish(int timeoutMs, const std::string& name);

private:
    struct Life {
        Signal finished;
        std::atomic<bool> abandoned{false};
        std::shared_ptr<UsbSerialDriver> keepAlive;
    };
    std::shared_ptr<Life> life_;
    std::thread thread_;
};

}  // namespace kelvara
