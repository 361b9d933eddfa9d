#pragma once
// One board for one subcommand: connects the device, brings the board into the state the console
// puts it in (mode, limits, current range, shunts, sensor factors, full telemetry), waits for the
// first telemetry line, and leaves the load off when it goes, whatever ended the command.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/BoardOptions.h"
#include "measure/BenchPort.h"
#include "measure/BenchRestore.h"
#include "measure/CampaignBenchState.h"
#include "platform/BoardClaim.h"

class TTesselDevice;

namespace kelvara::cli {

class BoardSession {
public:
    BoardSession();
    ~BoardSession();  // load off if a command may have switched it on, then disconnects
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // False with the reason (no board within the timeout, stopped, the board does not answer).
    bool Open(const BoardOptions& options, const std::atomic<bool>& stop, std::string* error);

    TTesselDevice& Device() { return *device_; }
    measure::BenchPort& Bench() { return *bench_; }

    // "16 0", then waits until the board reports PC control (within the session's timeout).
    bool SwitchToPcMode(const std::atomic<bool>& stop, std::string* error);

    // From now on the session ends with the load off.
    void LoadMayBeOn() { loadMayBeOn_ = true; }
    // The board confirmed the load off at the run's end: nothing more is sent after the bench was
    // handed back.
    void LoadIsOff() { loadMayBeOn_ = false; }
    // Sends "06 0 2 20 00" now; false when the board did not take it.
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
    // Waits for `done` (checked on every change the device reports and every 100 ms at most).
    template <typename Done>
    bool WaitFor(Done done, double seconds, const std::atomic<bool>& stop);

    std::unique_ptr<TTesselDevice> device_;
    std::unique_ptr<measure::BenchPort> bench_;
    std::mutex mutex_;
    std::condition_variable changed_;
    double timeoutSeconds_ = 10;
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
