#include "cli/BoardSession.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "measure/BenchMarker.h"
#include "measure/LoadCommand.h"
#include "platform/LockHolder.h"

namespace kelvara::cli {

BoardSession::BoardSession() = default;

BoardSession::~BoardSession() {
    if (!session_) return;
    if (loadMayBeOn_ && session_->Connected()) LoadOff();
    session_.reset();
    claim_.Release();  // only once the port is closed, so that nobody slips in before
}

bool BoardSession::Open(const BoardOptions& options, const std::atomic<bool>& stop, std::string* error) {
    timeout_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options.timeoutSeconds));
    reconnectWaitSeconds_ = options.reconnectWaitSeconds;
    leaveControlMode_ = options.leaveControlMode;
    measure::BoardChoice choice;
    choice.description = options.description;
    choice.serial = options.serial;
    choice.location = options.location;
    session_ = std::make_unique<measure::BenchSession>(choice);

    if (!session_->WaitForBoard(timeout_, stop, error)) return false;
    // Claimed before the first command: a second program that reached the board while its holder
    // waited for a replug goes away again without having sent anything.
    const std::string serial = session_->Identity().serial;
    boardKey_ = serial.empty() ? options.description : serial;
    std::string holder, claimError;
    if (!claim_.Take(boardKey_, &holder, &claimError)) {
        if (!holder.empty()) {
            *error = "the board " + session_->BoardText() + " is in use by " + holder;
            return false;
        }
        std::fprintf(stderr, "kelvara-cli: %s; going on without keeping other programs off the board\n", claimError.c_str());
    }
    if (!session_->Prepare(timeout_, stop, error)) return false;
    // The start-up's "16" has been answered by now when the board answers it at all.
    const measure::BoardIdentity id = session_->Identity();
    foundLocal_ = id.modeReported && !id.pcMode;
    controlBefore_ = !id.modeReported ? "unknown" : foundLocal_ ? "local" : "PC";
    // Holding the claim, a marker of this board can only be a run's that ended uncontrolled.
    if (const auto left = measure::ReadBenchMarker(measure::BenchMarkerPath(boardKey_)))
        std::fprintf(stderr, "kelvara-cli: WARNING: %s\n", measure::LeftoverMarkerText(*left).c_str());
    return true;
}

bool BoardSession::SwitchToPcMode(const std::atomic<bool>& stop, std::string* error) {
    if (!session_->SendNow(measure::kPcModeCommand)) {
        *error = "the board did not take the PC-mode command \"" + measure::kPcModeCommand + "\"";
        return false;
    }
    if (!session_->WaitUntil([this] { return session_->Identity().pcMode; }, timeout_, stop)) {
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

bool BoardSession::LoadOff() { return session_ && session_->SendNow(measure::kLoadOffCommand); }

}  // namespace kelvara::cli
