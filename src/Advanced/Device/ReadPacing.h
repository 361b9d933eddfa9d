#pragma once
// When the Read routine lets received bytes gather before its next read. Every pass costs the
// driver's wait, status and read calls and a wake-up of each thread that follows the board, and on
// a busy link that cost grows with the lines, not with the bytes: a hundred lines a second read one
// by one cost about as much as the lines' whole handling. A busy link is therefore read at most once
// per hold-off, every line that came meanwhile in one pass; a quiet one is read as soon as a byte
// arrives (holding it off would add a wake-up per line instead of saving one), and so is the link
// while a command is under way (the Write routine waits for each echo).
//
// Busy: the pass began less than a hold-off after the one before, or it began after a hold-off and
// found its bytes already waiting (a link that keeps the pacing busy).
#include <chrono>

namespace kelvara {

class ReadPacing {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadPacing(std::chrono::milliseconds holdOff) : holdOff_(holdOff) {}

    // A pass that found bytes: `waitBegan` is when the routine began waiting for them, `now` when
    // it found them.
    void PassBegins(Clock::time_point waitBegan, Clock::time_point now);

    // How long to wait, from `now`, before the next wait for data; zero to wait for data at once.
    // Remembers a hold-off it asks for, for the next PassBegins.
    std::chrono::milliseconds HoldOff(Clock::time_point now, bool commandUnderWay);

private:
    // A wait for data that ends within this was not a wait: the bytes were there.
    static constexpr std::chrono::milliseconds kFoundWaiting{1};

    const std::chrono::milliseconds holdOff_;
    bool passed_ = false;           // a pass has begun before
    Clock::time_point lastPass_{};
    bool heldOff_ = false;          // the last HoldOff asked for a wait
    bool busy_ = false;
};

}  // namespace kelvara
