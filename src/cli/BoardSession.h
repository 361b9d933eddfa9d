#pragma once
// One board for one subcommand: connects the device, brings the board into the state the console
// puts it in (mode, limits, current range, shunts, sensor factors, full telemetry), waits for the
// first telemetry line, and leaves the load off when it goes, whatever ended the command.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "cli/BoardOptions.h"
#include "measure/BenchPort.h"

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
    // Sends "06 0 2 20 00" now; false when the board did not take it.
    bool LoadOff();

private:
    // Waits for `done` (checked on every change the device reports and every 100 ms at most).
    template <typename Done>
    bool WaitFor(Done done, double seconds, const std::atomic<bool>& stop);

    std::unique_ptr<TTesselDevice> device_;
    std::unique_ptr<measure::BenchPort> bench_;
    std::mutex mutex_;
    std::condition_variable changed_;
    double timeoutSeconds_ = 10;
    bool loadMayBeOn_ = false;
};

}  // namespace kelvara::cli
