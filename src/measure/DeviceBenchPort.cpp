/*
 * Forwards each BenchPort call to the wrapped TTesselDevice unchanged.
 */
#include "measure/DeviceBenchPort.h"

#include "Advanced/Device/Tessel_device.h"

namespace kelvara::measure {

bool DeviceBenchPort::SendCommand(const std::string& text) { return device_.SendCommand(text.c_str()); }

TelemetrySnapshot DeviceBenchPort::Snapshot() const { return device_.Values.Snapshot(); }

bool DeviceBenchPort::Connected() const { return device_.Connected(); }

bool DeviceBenchPort::WaitForTelemetry(std::chrono::milliseconds timeout) {
    // Takes the sequence current at the call, so only telemetry arriving after it ends the wait
    // before the timeout.
    return device_.Telemetry.WaitForNewer(device_.Telemetry.Sequence(), timeout);
}

}  // namespace kelvara::measure
