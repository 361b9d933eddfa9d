#include "measure/CommandQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/DiagLog.h"

namespace kelvara::measure {

struct CommandQueue::State {
    Sender sender;
    Listener listener;
    std::mutex mutex;
    std::condition_variable wake;       // a command was posted, or the queue stops
    std::condition_variable finished;   // the thread has left its loop
    struct Waiting {
        CommandOutcome outcome;
        CommandDone done;
    };
    std::deque<Waiting> waiting;
    bool busy = false;                  // a command is being sent
    bool stopping = false;
    bool ended = false;
    bool listenerGone = false;          // Stop has returned: report nothing more
    std::thread thread;
};

CommandQueue::CommandQueue(Sender sender, Listener listener) : state_(std::make_shared<State>()) {
    state_->sender = std::move(sender);
    state_->listener = std::move(listener);
    // The thread holds its own share of the state: a thread left running by Stop cannot dangle.
    std::shared_ptr<State> s = state_;
    state_->thread = std::thread([s] { Serve(s); });
}

CommandQueue::~CommandQueue() { Stop(); }

void CommandQueue::Post(std::string text, CommandOrigin origin, CommandDone done) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->waiting.push_back({CommandOutcome{std::move(text), origin, false}, std::move(done)});
    }
    state_->wake.notify_one();
}

std::size_t CommandQueue::Unfinished() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting.size() + (state_->busy ? 1 : 0);
}

bool CommandQueue::Stop(std::chrono::milliseconds bound) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (!s.thread.joinable()) return s.ended;
    s.stopping = true;
    s.waiting.clear();
    s.wake.notify_all();
    const bool ended = s.finished.wait_for(lock, bound, [&s] { return s.ended; });
    s.listenerGone = true;
    lock.unlock();
    if (ended) {
        s.thread.join();
    } else {
        DiagLog::Send("command queue: a command did not finish within its bound; its thread is left to end on its own");
        s.thread.detach();
    }
    return ended;
}

void CommandQueue::Serve(const std::shared_ptr<State>& state) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.stopping || !s.waiting.empty(); });
        if (s.stopping) break;
        State::Waiting next = std::move(s.waiting.front());
        s.waiting.pop_front();
        s.busy = true;
        lock.unlock();
        next.outcome.confirmed = s.sender(next.outcome.text);
        lock.lock();
        s.busy = false;
        // Under the lock, so that Stop's return is the last moment a report can be made.
        if (!s.listenerGone) {
            if (next.done) next.done(next.outcome);
            if (s.listener) s.listener(next.outcome);
        }
    }
    s.ended = true;
    s.finished.notify_all();
}

}  // namespace kelvara::measure
