#include "cli/BoardSession.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Advanced/Device/Tessel_device.h"
#include "measure/BenchMarker.h"
#include "measure/DeviceBenchPort.h"
#include "measure/LoadCommand.h"
#include "measure/StartupCommands.h"
#include "platform/LockHolder.h"

namespace kelvara::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest stretch between two looks at the stop flag (a signal handler cannot wake a wait).
constexpr auto kStopCheck = 100ms;

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

}  // namespace

BoardSession::BoardSession() = default;

BoardSession::~BoardSession() {
    if (!device_) return;
    if (loadMayBeOn_ && device_->Connected()) LoadOff();
    device_->SetChangeNotifier(nullptr);
    bench_.reset();
    device_.reset();
    claim_.Release();  // only once the port is closed, so that nobody slips in before
}

template <typename Done>
bool BoardSession::WaitFor(Done done, double seconds, const std::atomic<bool>& stop) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(mutex_);
    while (!done()) {
        if (stop.load() || Clock::now() >= deadline) return false;
        changed_.wait_until(lock, std::min(deadline, Clock::now() + kStopCheck));
    }
    return true;
}

bool BoardSession::Open(const BoardOptions& options, const std::atomic<bool>& stop, std::string* error) {
    timeoutSeconds_ = options.timeoutSeconds;
    reconnectWaitSeconds_ = options.reconnectWaitSeconds;
    leaveControlMode_ = options.leaveControlMode;
    device_ = std::make_unique<TTesselDevice>();
    device_->SetChangeNotifier([this] {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    });
    std::string which;
    if (options.serial) {
        device_->SetFTDI_SerialNumber(*options.serial);
        device_->SetConnectionType(ctDirectFTDI_BySerialNumber);
        which = "with serial number '" + *options.serial + "'";
    } else if (options.location) {
        device_->SetFTDI_LocId(*options.location);
        device_->SetConnectionType(ctDirectFTDI_ByLocation);
        which = "at location " + std::to_string(*options.location);
    } else {
        device_->SetFTDI_Descriptor(options.description);
        device_->SetConnectionType(ctDirectFTDI_ByDescriptor);
        which = "'" + options.description + "'";
    }
    bench_ = std::make_unique<measure::DeviceBenchPort>(*device_);

    // A board held by another program is said at once: waiting would not free it.
    std::string busy;
    if (!WaitFor([&] { return device_->Connected() || !(busy = device_->PortBusyReport()).empty(); },
                 options.timeoutSeconds, stop)) {
        *error = stop.load() ? "stopped" : "no board " + which + " appeared within " + Seconds(options.timeoutSeconds) + " s";
        return false;
    }
    if (!busy.empty() && !device_->Connected()) {
        *error = busy;
        return false;
    }
    // Claimed before the first command: a second program that reached the board while its holder
    // waited for a replug goes away again without having sent anything.
    std::string holder, claimError;
    const std::string serial = device_->FTDI_SerialNumber();
    boardKey_ = serial.empty() ? options.description : serial;
    if (!claim_.Take(boardKey_, &holder, &claimError)) {
        if (!holder.empty()) {
            *error = "the board " + which + " is in use by " + holder;
            return false;
        }
        std::fprintf(stderr, "kelvara-cli: %s; going on without keeping other programs off the board\n", claimError.c_str());
    }
    const std::uint64_t linesBefore = device_->Telemetry.Sequence();
    for (const char* command : measure::kStartupCommands) {
        if (stop.load()) {
            *error = "stopped";
            return false;
        }
        if (!device_->SendCommand(command)) {
            *error = std::string("the board did not take the command \"") + command + "\"";
            return false;
        }
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(options.timeoutSeconds));
    while (device_->Telemetry.Sequence() == linesBefore) {
        if (stop.load()) {
            *error = "stopped";
            return false;
        }
        if (Clock::now() >= deadline) {
            *error = "the board sends no telemetry (none within " + Seconds(options.timeoutSeconds) + " s)";
            return false;
        }
        device_->Telemetry.WaitForNewer(linesBefore, std::chrono::duration_cast<std::chrono::milliseconds>(kStopCheck));
    }
    // The start-up's "16" has been answered by now when the board answers it at all.
    foundLocal_ = device_->PCModeSignal.IsSet() && device_->PCMode() != 1;
    controlBefore_ = !device_->PCModeSignal.IsSet() ? "unknown" : foundLocal_ ? "local" : "PC";
    // Holding the claim, a marker of this board can only be a run's that ended uncontrolled.
    if (const auto left = measure::ReadBenchMarker(measure::BenchMarkerPath(boardKey_)))
        std::fprintf(stderr, "kelvara-cli: WARNING: %s\n", measure::LeftoverMarkerText(*left).c_str());
    return true;
}

bool BoardSession::SwitchToPcMode(const std::atomic<bool>& stop, std::string* error) {
    if (!device_->SendCommand(measure::kPcModeCommand.c_str())) {
        *error = "the board did not take the PC-mode command \"16 0\"";
        return false;
    }
    if (!WaitFor([this] { return device_->PCMode() == 1; }, timeoutSeconds_, stop)) {
        *error = stop.load() ? "stopped" : "the board did not report PC control";
        return false;
    }
    return true;
}

void BoardSession::MarkRun(const measure::BenchSettings& before, bool setpointsMoved) {
    measure::BenchMarker marker;
    marker.program = ProcessDescription(::getpid());
    marker.started = measure::UtcNowText();
    marker.board = boardKey_;
    marker.before = before;
    marker.control = controlBefore_;
    marker.restore = measure::FullRestoreCommands(before, setpointsMoved, leaveControlMode_ ? std::string("PC") : controlBefore_);
    const std::string path = measure::BenchMarkerPath(boardKey_);
    std::string error;
    if (path.empty() || !measure::WriteBenchMarker(path, marker, &error)) {
        std::fprintf(stderr, "kelvara-cli: no marker of this run is kept (%s): an uncontrolled end would go unnoticed\n",
                     path.empty() ? "no state folder" : error.c_str());
        return;
    }
    markerPath_ = path;
}

void BoardSession::EndRun(bool benchPutBack) {
    if (benchPutBack) measure::RemoveBenchMarker(markerPath_);
    markerPath_.clear();
}

measure::RestoreWaits BoardSession::EndWaits(const std::atomic<bool>* hurry) const {
    measure::RestoreWaits waits;
    waits.reconnectWait = std::chrono::milliseconds(static_cast<long long>(reconnectWaitSeconds_ * 1000));
    waits.hurry = hurry;
    return waits;
}

std::vector<std::string> BoardSession::ControlModeRestore() const {
    if (!foundLocal_ || leaveControlMode_) return {};
    return {measure::kLocalModeCommand};
}

bool BoardSession::LoadOff() { return device_ && device_->SendCommand(measure::kLoadOffCommand.c_str()); }

}  // namespace kelvara::cli
