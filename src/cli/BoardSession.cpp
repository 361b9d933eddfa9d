/*
 * Owns one bench session for a command. Open builds it from the board options and prepares it
 * within the timeout. SwitchToPcMode asks for PC control and waits until the board reports it.
 * Session, Bench and SwitchToPcMode use the session Open creates, so they need Open first.
 */
#include "cli/BoardSession.h"

#include <chrono>

#include "measure/LoadCommand.h"

namespace kelvara::cli {

BoardSession::BoardSession() = default;

BoardSession::~BoardSession() {
    // Skipped when the board is not connected, since it could not take the command.
    if (session_ && loadMayBeOn_ && session_->Connected()) LoadOff();
}

bool BoardSession::Open(const BoardOptions& options, const std::atomic<bool>& stop, std::string* error) {
    // Seconds become whole milliseconds, truncated: 0.25 s gives 250 ms.
    timeout_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(options.timeoutSeconds));
    measure::BoardChoice choice;
    choice.description = options.description;
    choice.serial = options.serial;
    choice.location = options.location;
    session_ = std::make_unique<measure::BenchSession>(choice);
    return session_->Prepare(timeout_, stop, error);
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

bool BoardSession::LoadOff() { return session_ && session_->SendNow(measure::kLoadOffCommand); }

}  // namespace kelvara::cli
