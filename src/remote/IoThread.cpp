/*
 * Runs one Asio io_context on its own thread, and lets other threads run tasks there and wait a
 * bounded time. A work guard keeps run() going until Stop. All state sits in a shared State that
 * the thread's lambda also holds, so a thread detached after a timed-out Stop keeps its context,
 * mutex and flags. The thread sets `done` when run returns. Stop waits for that, joins and sets
 * `stopped`, and from then on RunAndWait runs tasks on the caller.
 */
#include "remote/IoThread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/DiagLog.h"

namespace kelvara::remote {

namespace asio = boost::asio;

struct IoThread::State {
    // The hint of 1 tells Asio that a single thread runs this context.
    std::shared_ptr<asio::io_context> context = std::make_shared<asio::io_context>(1);
    // Without this guard run() would return as soon as no handler is queued; Stop resets it so
    // that run can end.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{context->get_executor()};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool stopped = false;  // Stop has seen the thread end
    std::thread thread;
};

IoThread::IoThread() : state_(std::make_shared<State>()) {
    std::shared_ptr<State> s = state_;
    // The lambda captures the shared pointer, not `this`, so it stays valid after the IoThread
    // itself is gone.
    state_->thread = std::thread([s] {
        try {
            s->context->run();
        } catch (const std::exception& e) {
            DiagLog::Send(std::string("remote: the I/O thread ended on an error: ") + e.what());
        }
        // `done` is set under the mutex so Stop's predicate wait cannot miss this notify.
        std::lock_guard lock(s->mutex);
        s->done = true;
        s->ended.notify_all();
    });
}

IoThread::~IoThread() { Stop(); }

asio::io_context& IoThread::Context() { return *state_->context; }

std::shared_ptr<asio::io_context> IoThread::SharedContext() { return state_->context; }

bool IoThread::OnThread() const { return state_->context->get_executor().running_in_this_thread(); }

bool IoThread::RunAndWait(std::function<void()> task, std::chrono::milliseconds bound) {
    {
        // Once the thread has ended nothing else touches the fronts' sockets: run it here.
        std::unique_lock lock(state_->mutex);
        if (state_->stopped) {
            lock.unlock();
            task();
            return true;
        }
    }
    if (OnThread()) {
        task();
        return true;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool ran = false;
    };
    auto done = std::make_shared<Done>();
    asio::post(*state_->context, [done, task = std::move(task)] {
        task();
        std::lock_guard lock(done->mutex);
        done->ran = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->mutex);
    // On a timeout the posted handler still owns `done` and `task`, so it can run later without
    // touching freed memory.
    return done->cv.wait_for(lock, bound, [&] { return done->ran; });
}

bool IoThread::Stop(std::chrono::milliseconds bound) {
    State& s = *state_;
    // A second call, such as the destructor after an explicit Stop, finds the thread joined or
    // detached and returns true at once.
    if (!s.thread.joinable()) return true;
    s.work.reset();
    // stop() makes run() return after the handler it is in, so queued handlers not yet run are
    // dropped.
    s.context->stop();
    std::unique_lock lock(s.mutex);
    const bool ended = s.ended.wait_for(lock, bound, [&s] { return s.done; });
    lock.unlock();
    if (ended) {
        s.thread.join();
        std::lock_guard stoppedLock(s.mutex);
        s.stopped = true;
    } else {
        DiagLog::Send("remote: the I/O thread did not end within its bound; it is left to end on its own");
        // `stopped` stays false here, so RunAndWait keeps posting rather than running tasks on the
        // caller while the thread may still run.
        s.thread.detach();
    }
    return ended;
}

}  // namespace kelvara::remote
