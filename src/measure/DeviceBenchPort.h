#pragma once
// The console's bench: the measurement engines' view of a TTesselDevice.
#include "measure/BenchPort.h"

class TTesselDevice;

namespace kelvara::measure {

class DeviceBenchPort : public BenchPort {
public:
    explicit DeviceBenchPort(TTesselDevice& device) : device_(device) {}

    bool SendCommand(const std::string& text) override;
    TelemetrySnapshot Snapshot() const override;
    bool Connected() const override;
    bool WaitForTelemetry(std::chrono::milliseconds timeout) override;

private:
    TTesselDevice& device_;
};

}  // namespace kelvara::measure
