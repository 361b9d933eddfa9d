#pragma once
// Commands to the board, sent one after another on a thread of their own, so that whoever posts
// them never waits for the board. Each command still waits for its completion (or its time-out)
// before the next one starts, in the order they were posted; what happened to each is reported to
// a listener, on the queue's thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvara::measure {

// Who asked for a command: the console itself (start-up), the operator on the generator page, or
// the service user on the debug page. The queue only hands it back.
enum class CommandOrigin : std::uint8_t { Console, Operator, Service };

struct CommandOutcome {
    std::string text;
    CommandOrigin origin = CommandOrigin::Console;
    bool confirmed = false;   // the sender's result: every character echoed within its time
};

// Told what became of one posted command, on the queue's thread. Not called for a command that a
// Stop dropped before it started.
using CommandDone = std::function<void(const CommandOutcome& outcome)>;

class CommandQueue {
public:
    // Sends one command and blocks until it is done or given up; true when it was confirmed.
    using Sender = std::function<bool(const std::string& text)>;
    // Called on the queue's thread after each command, never after Stop has returned.
    using Listener = std::function<void(const CommandOutcome& outcome)>;

    // Longer than a command may take (2 s), so a stop never abandons a command in progress.
    static constexpr std::chrono::milliseconds kStopBound{3000};

    CommandQueue(Sender sender, Listener listener);
    ~CommandQueue();   // Stop(kStopBound)
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Returns at once. Ignored after Stop. `done`, when given, hears this command's outcome just
    // before the listener does.
    void Post(std::string text, CommandOrigin origin, CommandDone done = {});

    // Drops the commands not yet started and waits up to `bound` for the one in progress. False
    // when the thread is still busy: it is left to finish on its own (it shares what it uses), and
    // the sender must then stay valid until it returns.
    bool Stop(std::chrono::milliseconds bound = kStopBound);

    // Commands posted and not yet finished (the one in progress included).
    std::size_t Unfinished() const;

private:
    struct State;
    static void Serve(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace kelvara::measure
