#pragma once
// A thread with a stop request and a bounded join. The body gets a stop signal, which it checks
// between its bounded waits (and may wait on, to sleep without missing the request). Stop waits
// up to the given time for the body to return; a body that overruns is left to finish by itself,
// which is safe because it owns what it touches by shared ownership.
#include <functional>
#include <memory>
#include <thread>

#include "platform/Signal.h"

namespace kelvara {

class StoppableThread {
public:
    StoppableThread() = default;
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;
    ~StoppableThread();

    void Start(std::function<void(Signal& stop)> body);

    // True when the body returned in time and the thread was joined (also when never started).
    bool Stop(int timeoutMs);

private:
    struct Flags {
        Signal stop;
        Signal finished;
    };
    std::shared_ptr<Flags> flags_;
    std::thread thread_;
};

}  // namespace kelvara
