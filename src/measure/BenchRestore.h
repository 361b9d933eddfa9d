#pragma once
// Putting the bench back after a run: the load off, and whatever else the run changed. A command
// the board does not confirm because the link is gone is not given up at once: the board is
// awaited for a bounded time (a cable pulled and plugged in again, a board that restarts) and the
// command sent again once it is back. Whoever asks may cut that wait short ("hurry").
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "measure/BenchPort.h"

namespace kelvara::measure {

struct RestoreWaits {
    std::chrono::milliseconds reconnectWait{30000};  // for the whole restore, not per command
    const std::atomic<bool>* hurry = nullptr;        // set: no more waiting, commands only
};

struct RestoreReport {
    std::vector<std::string> unconfirmed;  // in order; empty when every command was confirmed
    bool linkLost = false;                 // the link was gone when the restore gave up
    bool waitedForLink = false;            // the restore waited for the board to come back
};

// Sends the commands in order. A command that fails while the link is down waits for the link
// (bounded by `waits`) and is sent again; one that fails on a live link is tried once more.
RestoreReport SendRestoreCommands(BenchPort& bench, const std::vector<std::string>& commands, const RestoreWaits& waits);

// "the load may still be on, at position 109 (the last one sent)"; position < 0: unknown.
std::string LoadMayBeOnText(int position, const char* source);

// "\"06 0 2 20 00\", \"30 0 , 25\"".
std::string QuotedCommands(const std::vector<std::string>& commands);

}  // namespace kelvara::measure
