#pragma once
// One board for one subcommand: the bench session, brought into the console's state (mode,
// limits, current range, shunts, sensor factors, full telemetry) with its first telemetry line in,
// and left with the load off when it goes, whatever ended the command.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/BoardOptions.h"
#include "measure/BenchPort.h"
#include "measure/BenchRestore.h"
#include "measure/BenchSession.h"
#include "measure/CampaignBenchState.h"
#include "platform/BoardClaim.h"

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
    // The board confirmed the load off at the run's end: nothing more is sent after the bench was
    // handed back.
    void LoadIsOff() { loadMayBeOn_ = false; }
    // Sends the load-off command now; false when the board did not take it.
    bool LoadOff();

    // The board's name for its claim and its marker: its serial number, else the description.
    const std::string& BoardKey() const { return boardKey_; }
    // "PC", "local" or "unknown": the board's control mode as Open found it.
    const std::string& ControlBefore() const { return controlBefore_; }
    // While a run changes the bench, a marker with its before-state is kept in the state folder;
    // EndRun takes it away when the bench was put back (and leaves it to warn the next program
    // when not).
    void MarkRun(const measure::BenchSettings& before, bool setpointsMoved);
    void EndRun(bool benchPutBack);

    // The end's waits as the options set them; `hurry` cuts them short.
    measure::RestoreWaits EndWaits(const std::atomic<bool>* hurry) const;
    // "16 1" when Open found the board under local control and the options do not ask
    // to leave it in PC control; nothing otherwise (also when the board never said its mode).
    std::vector<std::string> ControlModeRestore() const;

private:
    std::unique_ptr<measure::BenchSession> session_;
    std::chrono::milliseconds timeout_{10000};
    double reconnectWaitSeconds_ = 30;
    bool leaveControlMode_ = false;
    bool foundLocal_ = false;
    std::string boardKey_;
    std::string controlBefore_ = "unknown";
    std::string markerPath_;
    bool loadMayBeOn_ = false;
    BoardClaim claim_;
};

}  // namespace kelvara::cli
