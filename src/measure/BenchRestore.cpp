#include "measure/BenchRestore.h"

#include <algorithm>

namespace kelvara::measure {
namespace {

using Clock = std::chrono::steady_clock;

// The longest stretch between two looks at the link while waiting for it; telemetry from a board
// that came back ends a wait sooner.
constexpr std::chrono::milliseconds kLinkCheck{200};

bool Hurried(const RestoreWaits& waits) { return waits.hurry && waits.hurry->load(); }

// Until the link is back, the deadline has passed or the caller hurries; true when it is back.
bool AwaitLink(BenchPort& bench, Clock::time_point deadline, const RestoreWaits& waits) {
    while (!bench.Connected()) {
        if (Hurried(waits) || Clock::now() >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        bench.WaitForTelemetry(std::clamp(left, std::chrono::milliseconds(1), kLinkCheck));
    }
    return true;
}

}  // namespace

RestoreReport SendRestoreCommands(BenchPort& bench, const std::vector<std::string>& commands, const RestoreWaits& waits) {
    RestoreReport report;
    const Clock::time_point deadline = Clock::now() + waits.reconnectWait;
    for (const std::string& command : commands) {
        bool confirmed = false;
        for (int attempt = 0; attempt < 2 && !confirmed; ++attempt) {
            if (!bench.Connected()) {
                report.waitedForLink = report.waitedForLink || !Hurried(waits);
                if (!AwaitLink(bench, deadline, waits)) break;
            }
            confirmed = bench.SendCommand(command);
            // A link check notices a pulled cable a moment after the command failed: a failure on
            // a link that then drops is the drop's, and the second attempt waits for the board.
            if (!confirmed && attempt == 0 && bench.Connected()) bench.WaitForTelemetry(kLinkCheck);
        }
        if (!confirmed) report.unconfirmed.push_back(command);
    }
    report.linkLost = !bench.Connected();
    return report;
}

std::string LoadMayBeOnText(int position, const char* source) {
    if (position <= 0) return "the load may still be on";
    return "the load may still be on, at position " + std::to_string(position) + " (" + source + ")";
}

std::string QuotedCommands(const std::vector<std::string>& commands) {
    std::string text;
    for (const std::string& c : commands) text += (text.empty() ? "\"" : ", \"") + c + "\"";
    return text;
}

}  // namespace kelvara::measure
