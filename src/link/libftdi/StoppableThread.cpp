/*
 * Runs one body on its own thread with a fresh pair of signals per Start; the lambda holds its own
 * share of the flags, so they stay valid after a detach. Stop raises the stop signal, waits on
 * finished, then joins or detaches.
 */
#include "link/libftdi/StoppableThread.h"

#include "platform/DiagLog.h"

namespace kelvara {

namespace {
constexpr int kDestructorStopMs = 2000;
}

// Destroying a running thread blocks at most two seconds before the thread is left to finish.
StoppableThread::~StoppableThread() { Stop(kDestructorStopMs); }

void StoppableThread::Start(std::function<void(Signal& stop)> body) {
    flags_ = std::make_shared<Flags>();
    thread_ = std::thread([flags = flags_, body = std::move(body)] {
        body(flags->stop);
        flags->finished.Set();
    });
}

bool StoppableThread::Stop(int timeoutMs) {
    if (!thread_.joinable()) return true;
    flags_->stop.Set();
    if (flags_->finished.WaitFor(timeoutMs)) {
        thread_.join();
        return true;
    }
    DiagLog::Send("Direct USB: the reader thread did not stop in time and is left to finish");
    thread_.detach();
    return false;
}

}  // namespace kelvara
