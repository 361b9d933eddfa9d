#include "cli/BoardSession.h"

#include <chrono>

#include "Advanced/Device/Tessel_device.h"
#include "measure/DeviceBenchPort.h"
#include "measure/LoadCommand.h"
#include "measure/StartupCommands.h"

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

    if (!WaitFor([this] { return device_->Connected(); }, options.timeoutSeconds, stop)) {
        *error = stop.load() ? "stopped" : "no board " + which + " appeared within " + Seconds(options.timeoutSeconds) + " s";
        return false;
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

bool BoardSession::LoadOff() { return device_ && device_->SendCommand(measure::kLoadOffCommand.c_str()); }

}  // namespace kelvara::cli
