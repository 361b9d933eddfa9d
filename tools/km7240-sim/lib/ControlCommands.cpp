/*
 * Interprets one line of the simulator's text control channel. ApplyControlLine trims the line,
 * splits it into a verb and an argument, and either drives the Simulator (unplug, replug, stall,
 * inject bytes) or edits a copy of its FaultModes and applies it. Each reply starts with "ok" or
 * "error:". The "quit" reply also sets the quit flag. For "send", UnescapeText turns backslash
 * escapes into raw bytes first.
 */
#include "ControlCommands.h"

#include <charconv>
#include <vector>

#include "NumberText.h"

namespace km7240sim {
namespace {

// Every byte at or below a space counts as blank, so CR, LF and tabs are trimmed as well.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

bool ParseInt(std::string_view text, int& value, int base = 10) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Empty text, trailing characters and negative values are all rejected.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool ParseSwitch(std::string_view text, bool& on) {
    if (text == "on") on = true;
    else if (text == "off") on = false;
    else return false;
    return true;
}

std::string Status(Simulator& s) {
    std::string text = s.Plugged() ? "plugged path=" + s.SlavePath() : std::string("unplugged");
    text += " commands=" + std::to_string(s.Commands().Size());
    text += " telemetry-lines=" + std::to_string(s.TelemetryLinesSent());
    text += " faults=" + DescribeFaults(s.Faults());
    if (s.Stalled()) text += " stalled";
    return text;
}

}  // namespace

bool UnescapeText(std::string_view text, std::string* bytes) {
    bytes->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *bytes += text[i];
            continue;
        }
        // A backslash at the very end of the text makes the whole text invalid.
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case 'r': *bytes += '\r'; break;
            case 'n': *bytes += '\n'; break;
            case 't': *bytes += '\t'; break;
            case '\\': *bytes += '\\'; break;
            case 'x': {
                unsigned value = 0;
                const std::string_view digits = text.substr(i + 1, 2);  // i + 1 <= size here
                // Exactly two hex digits must follow, so "\x4" at the end of the text fails.
                if (digits.size() != 2) return false;
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + 2, value, 16);
                if (ec != std::errc() || end != digits.data() + 2) return false;
                *bytes += static_cast<char>(value);
                // The loop's own increment then steps past the second digit.
                i += 2;
                break;
            }
            default:
                // Any other escape, for example "\a", fails.
                return false;
        }
    }
    return true;
}

ControlReply ApplyControlLine(Simulator& s, std::string_view line) {
    line = Trim(line);
    const std::size_t space = line.find(' ');
    const std::string_view verb = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view() : Trim(line.substr(space + 1));
    // The edit works on a copy of the current faults, so each verb changes only its own field and
    // keeps the others. setFaults writes the whole copy back.
    FaultModes f = s.Faults();
    auto setFaults = [&] {
        s.SetFaults(f);
        return ControlReply{"ok faults=" + DescribeFaults(f)};
    };
    const ControlReply badArgument{"error: bad argument for " + std::string(verb)};

    if (verb.empty()) return {"error: empty line"};
    if (verb == "status") return {"ok " + Status(s)};
    if (verb == "quit") return {"ok quitting", true};
    if (verb == "unplug") {
        return s.Unplug() ? ControlReply{"ok unplugged"} : ControlReply{"error: unplug failed"};
    }
    if (verb == "replug") {
        std::string error;
        if (!s.Replug(&error)) return {"error: " + error};
        return {"ok plugged path=" + s.SlavePath()};
    }
    if (verb == "echo" || verb == "prompt") {
        bool on = false;
        if (!ParseSwitch(argument, on)) return badArgument;
        (verb == "echo" ? f.noEcho : f.noPrompt) = !on;
        return setFaults();
    }
    if (verb == "telemetry") {
        bool on = false;
        if (!ParseSwitch(argument, on)) return badArgument;
        f.noTelemetry = !on;
        return setFaults();
    }
    if (verb == "stall") {
        double seconds = 0;
        auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
        // The negated comparison rejects negative values and NaN. Values above an hour are also
        // refused.
        if (argument.empty() || ec != std::errc() || end != argument.data() + argument.size() || !(seconds >= 0) ||
            seconds > 3600)
            return badArgument;
        s.Stall(seconds);
        return {"ok stalled for " + std::string(argument) + " s"};
    }
    if (verb == "echo-delay" || verb == "garbage" || verb == "overlong") {
        int value = 0;
        if (!ParseInt(argument, value)) return badArgument;
        (verb == "echo-delay" ? f.echoDelayMs : verb == "garbage" ? f.garbageBytes : f.overlongFrame) =
            value;
        return setFaults();
    }
    if (verb == "error") {
        int code = 0;
        if (argument == "off") code = 0;
        else if (!ParseInt(argument, code, 16) || code == 0 || code > 0xFF) return badArgument;
        f.errorCode = code;
        return setFaults();
    }
    if (verb == "faults") {
        if (argument != "off") return badArgument;
        // All fault modes are reset to their defaults at once.
        f = FaultModes{};
        return setFaults();
    }
    if (verb == "send") {
        std::string bytes;
        // For example, "send 16\r" injects the bytes '1', '6' and CR, and the reply is "ok sent 3
        // bytes".
        if (argument.empty() || !UnescapeText(argument, &bytes)) return badArgument;
        s.Inject(bytes);
        return {"ok sent " + std::to_string(bytes.size()) + " bytes"};
    }
    if (verb == "commands") {
        std::string text;
        for (const std::string& command : s.Commands().Texts())
            text += (text.empty() ? "" : " | ") + command;
        return {"ok " + text};
    }
    return {"error: unknown control command: " + std::string(verb)};
}

}  // namespace km7240sim
