/*
 * Turns the active fault modes into one space-separated line for the status report, listing only
 * those that differ from their defaults, or "none" when all are off.
 */
#include "FaultModes.h"

#include "NumberText.h"

namespace km7240sim {

std::string DescribeFaults(const FaultModes& f) {
    std::string text;
    // Puts a single space before every item but the first.
    auto add = [&text](const std::string& item) { text += (text.empty() ? "" : " ") + item; };
    if (f.noEcho) add("no-echo");
    if (f.noPrompt) add("no-prompt");
    if (f.echoDelayMs > 0) add("echo-delay=" + std::to_string(f.echoDelayMs));
    // The code is written in upper-case hex with no prefix, so 0x2A gives "error=2A".
    if (f.errorCode != 0) add("error=" + UnsignedText(static_cast<unsigned>(f.errorCode), 16));
    if (f.garbageBytes > 0) add("garbage=" + std::to_string(f.garbageBytes));
    if (f.overlongFrame > 0) add("overlong=" + std::to_string(f.overlongFrame));
    if (f.noTelemetry) add("no-telemetry");
    return text.empty() ? "none" : text;
}

}  // namespace km7240sim
