#pragma once
// Lets the operations of one open device run side by side from several threads and lets Close
// wait for those in flight: after Close has begun no new one is admitted, and the device's file
// descriptors are released only once the last one has left. Nobody can starve Close, because
// Close shuts the gate before it waits.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kelvara {

class OperationGate {
public:
    class Pass {
    public:
        explicit Pass(OperationGate* gate) : gate_(gate) {}
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() { if (gate_) gate_->Leave(); }
        explicit operator bool() const { return gate_ != nullptr; }
    private:
        OperationGate* gate_;
    };

    // An empty pass once the gate is shut.
    Pass Enter();

    // Shuts the gate, calls wake() so that blocked operations return, and waits until every
    // admitted operation has left. True the first time, false when already shut.
    bool ShutAndDrain(const std::function<void()>& wake);

private:
    void Leave();

    mutable std::mutex mutex_;
    std::condition_variable drained_;
    std::uint32_t inFlight_ = 0;
    bool shut_ = false;
};

}  // namespace kelvara
