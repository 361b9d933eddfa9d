#pragma once
// The remote fronts' one I/O thread: every socket of every front is served here, event-driven
// (the thread sleeps in the kernel while nothing happens). Stopped and joined with a bounded wait.
#include <chrono>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace kelvara::remote {

class IoThread {
public:
    static constexpr std::chrono::milliseconds kStopBound{3000};

    IoThread();  // the thread runs from here on
    ~IoThread();  // Stop(kStopBound)
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    boost::asio::io_context& Context();
    // Shared with whatever posts to it from other threads (the command queue's completions), so
    // that a late post never reaches a destroyed context.
    std::shared_ptr<boost::asio::io_context> SharedContext();

    // Runs `task` on the I/O thread and waits for it; false when it did not run within `bound`
    // (then it may still run later). From the I/O thread itself, or once Stop has ended the thread,
    // it runs at once on the caller.
    bool RunAndWait(std::function<void()> task, std::chrono::milliseconds bound = kStopBound);
    bool OnThread() const;

    // Ends the thread: handlers not yet run are dropped. False when it did not end within `bound`
    // (it is then left to end on its own; it holds what it uses).
    bool Stop(std::chrono::milliseconds bound = kStopBound);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kelvara::remote
