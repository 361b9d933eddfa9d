#pragma once
// What the measurement engines need from the bench, so that unit tests can put a scripted bench
// below them. The console's implementation wraps TTesselDevice (DeviceBenchPort).
#include <chrono>
#include <string>

#include "Advanced/Device/TelemetrySnapshot.h"

namespace kelvara::measure {

class BenchPort {
public:
    virtual ~BenchPort() = default;
    // One command through the board's handshake; true when confirmed (blocks at most ~2 s).
    virtual bool SendCommand(const std::string& text) = 0;
    virtual TelemetrySnapshot Snapshot() const = 0;
    virtual bool Connected() const = 0;
    // Blocks until the next telemetry line has been applied, or `timeout` passes (false).
    virtual bool WaitForTelemetry(std::chrono::milliseconds timeout) = 0;
};

}  // namespace kelvara::measure
