#pragma once
// One board for one subcommand: the bench session, brought into the console's state (mode,
// limits, current range, shunts, sensor factors, full telemetry) with its first telemetry line in,
// and left with the load off when it goes, whatever ended the command.
#include <atomic>
#include <memory>
#include <string>

#include "cli/BoardOptions.h"
#include "measure/BenchPort.h"
#include "measure/BenchSession.h"

namespace kelvara::cli {

class BoardSession {
public:
    BoardSession();
    ~BoardSession();  // load off if a command may have switched it on, then the session ends
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // False with the reason (no board within the timeout, stopped, the board does not answer).
    bool Open(const BoardOptions& options, const std::atomic<bool>& stop, std::string* error);

    measure::BenchSession& Session() { return *session_; }
    measure::BenchPort& Bench() { return session_->Bench(); }

    // "16 0", then waits until the board reports PC control (within the session's timeout).
    bool SwitchToPcMode(const std::atomic<bool>& stop, std::string* error);

    // From now on the session ends with the load off.
    void LoadMayBeOn() { loadMayBeOn_ = true; }
    // Sends the load-off command now; false when the board did not take it.
    bool LoadOff();

private:
    std::unique_ptr<measure::BenchSession> session_;
    std::chrono::milliseconds timeout_{10000};
    bool loadMayBeOn_ = false;
};

}  // namespace kelvara::cli
