/*
 * Parses the km7240-sim command line into ProgramOptions and holds its usage text. Arguments are
 * read left to right, and a repeated option overwrites the earlier value. Flags without a value
 * are matched first; any other name must be in the valued list, and then the next argument is
 * taken and checked. Parsing stops at the first error, which goes to *error while the partly
 * filled options are still returned, so callers must test the error, not the result.
 */
#include "ProgramOptions.h"

#include <charconv>
#include <cmath>

namespace km7240sim {
namespace {

// Accepts the whole string or nothing: "12x" fails because from_chars stops before the end. With
// base 0 a leading "0x" or "0X" selects hex, so "0x1011" reads as 4113, the same as "4113"; a bare
// "0x" is read as decimal and fails.
template <typename T>
bool ParseNumber(const std::string& text, T& value, int base = 10) {
    // Number of prefix characters left out of the conversion.
    int skip = 0;
    if (base == 0) {
        base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            skip = 2;
        }
    }
    const char* begin = text.data() + skip;
    const char* end = text.data() + text.size();
    // Only an empty string reaches here with nothing to convert.
    if (begin == end) return false;
    // from_chars also fails with out_of_range when the number does not fit T.
    auto [stop, ec] = std::from_chars(begin, end, value, base);
    return ec == std::errc() && stop == end;
}

// Stores the value only on success, so a rejected option leaves the earlier setting as it was.
// "2.5" is accepted; "-1", "inf" and "3s" are not.
bool ParseSeconds(const std::string& text, std::optional<double>& value) {
    double seconds = 0;
    auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || stop != text.data() + text.size() || !std::isfinite(seconds) ||
        seconds < 0)
        return false;
    value = seconds;
    return true;
}

// The same whole-string rule for any finite real, negatives included; range checks are left to the
// caller.
bool ParseReal(const std::string& text, double& value) {
    auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && stop == text.data() + text.size() && std::isfinite(value);
}

// Each option that consumes the following argument. A new valued option must be added here as well
// as below, or it is reported as unknown.
bool TakesValue(const std::string& name) {
    static const char* const kNames[] = {
        "--description", "--serial",       "--location",     "--ports-dir",  "--seed",
        "--noise",       "--entry-timeout", "--command-log", "--control",    "--unplug-after",
        "--replug-after", "--echo-delay",   "--error-code",  "--garbage",    "--overlong",
        "--answer-delay", "--seebeck",     "--resistance",  "--resistance-tempco",
        "--conductance",  "--regulator-tau", "--drift-tau", "--telemetry-off-after", "--stall-after",
        "--stall-for"};
    for (const char* known : kNames)
        if (name == known) return true;
    return false;
}

}  // namespace

// Printed for --help; it describes the options parsed below, so the two must change together.
std::string ProgramUsage() {
    return R"(usage: km7240-sim [options]
A KM7240 board on a pseudo-terminal, registered as a virtual port.

  --description TEXT    USB description of the port (default "KM7240 A")
  --serial TEXT         serial number (default SIM00001)
  --location N          location, decimal or 0x-hex (default 4113)
  --ports-dir DIR       virtual-port directory (default: KELVARA_PORTS_DIR, then
                        $XDG_RUNTIME_DIR/kelvara/ports, then /tmp/kelvara-<uid>/ports)
  --seed N              seed of the measurement noise (default 1)
  --noise X             noise scale, 0 for exact readings (default 1)
  --run-regulators      both regulators running from power-on
  --local-control       under its front panel's control from power-on ("<16 1")
  --fast-thermal        blocks settle quickly: regulator time constant 0.3 s, drift 4 s (a
                        campaign of three setpoints then takes well under a minute)
  --regulator-tau S     time constant of a block's approach to its setpoint (default 3)
  --drift-tau S         time constant of a block's drift to room temperature (default 40)

The module (standard generator equations, temperatures in kelvin):
  --seebeck V           Seebeck coefficient of the whole module, V/K (default 0.0508)
  --resistance OHM      internal resistance at 25 C (default 1.5)
  --resistance-tempco A its temperature coefficient, 1/K of the mean temperature (default 0)
  --conductance W       thermal conductance, W/K (default 0.8)
  --entry-timeout MS    an open command with no byte for MS ends in <ERROR-02 (default 10000, 0 off)
  --answer-delay MS     time from a command's closing CR to its answer (default 10)
  --command-log FILE    write every command received, with time stamps, to FILE
  --control PATH        accept control lines on a UNIX stream socket at PATH
  --unplug-after S      unplug S seconds after start
  --replug-after S      plug in again S seconds after every unplug
  --telemetry-off-after S
                        stop sending telemetry S seconds after start; the link stays up and
                        commands are still answered (control line "telemetry on" resumes it)
  --stall-after S       S seconds after start the board freezes (no telemetry, echo or answer,
                        the link up) for the time of --stall-for
  --stall-for S         length of that stall, seconds (default 3)
  --no-echo, --no-prompt, --echo-delay MS, --error-code HH, --garbage N, --overlong N
                        fault modes (see the control commands)
  --quiet               print nothing but errors
  --help

Control lines (stdin, or the --control socket; each answered by one line "ok ..." or "error ..."):
  status | unplug | replug | quit
  echo on|off | prompt on|off | echo-delay MS | error HH|off | garbage N | overlong N | faults off
  telemetry on|off      send telemetry lines or not (the link stays up; "faults off" turns it on)
  stall S               freeze for S seconds (fractions allowed): nothing read, sent or answered
  send TEXT             send TEXT once (escapes \r \n \t \\ \xHH)
  commands              the commands received so far, separated by " | "

Telemetry period unit: 10 ms ("02 10 87ff" sends ten lines a second).
)";
}

// error is cleared first, so an empty string after the call means every argument was accepted.
ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments, std::string* error) {
    ProgramOptions o;
    error->clear();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read the value as an option name. At the end of the list it sets the error instead.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                *error = name + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string v;
        // Records an error naming the option and the rejected text, and returns the options as
        // they stand so a branch can end the parse with one call.
        auto bad = [&] {
            *error = "bad value for " + name + ": " + v;
            return o;
        };
        // Fault options write straight into the simulator's starting fault modes.
        FaultModes& f = o.simulator.faults;
        if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--run-regulators") {
            o.simulator.runRegulators = true;
        } else if (name == "--local-control") {
            // Local control means the board starts outside PC mode.
            o.simulator.settings.pcMode = false;
        } else if (name == "--fast-thermal") {
            // Sets only the two time constants. A later --regulator-tau or --drift-tau overrides
            // them, and an earlier one is overwritten here.
            o.simulator.bench.regulatorTimeConstant = 0.3;
            o.simulator.bench.driftTimeConstant = 4.0;
        } else if (name == "--no-echo") {
            f.noEcho = true;
        } else if (name == "--no-prompt") {
            f.noPrompt = true;
        } else if (!TakesValue(name)) {
            *error = "unknown option: " + name;
            return o;
        } else if (!value(v)) {
            return o;
        } else if (name == "--description") {
            o.simulator.description = v;
        } else if (name == "--serial") {
            o.simulator.serial = v;
        } else if (name == "--location") {
            // Base 0 takes decimal or 0x-hex, as the usage text says.
            if (!ParseNumber(v, o.simulator.location, 0)) return bad();
        } else if (name == "--ports-dir") {
            o.simulator.portsDirectory = v;
        } else if (name == "--seed") {
            if (!ParseNumber(v, o.simulator.seed)) return bad();
        } else if (name == "--noise") {
            // Parsed without ParseReal. The negated test !(noise >= 0) rejects negatives and NaN;
            // 0 is allowed and gives exact readings.
            auto [stop, ec] = std::from_chars(v.data(), v.data() + v.size(), o.simulator.noise);
            if (ec != std::errc() || stop != v.data() + v.size() || !(o.simulator.noise >= 0))
                return bad();
        } else if (name == "--entry-timeout") {
            // Millisecond settings must be whole and non-negative; 0 is kept and, per the usage
            // text, turns the entry time-out off.
            if (!ParseNumber(v, o.simulator.entryTimeoutMs) || o.simulator.entryTimeoutMs < 0)
                return bad();
        } else if (name == "--answer-delay") {
            if (!ParseNumber(v, o.simulator.answerDelayMs) || o.simulator.answerDelayMs < 0)
                return bad();
        } else if (name == "--seebeck") {
            // The module constants must be strictly positive.
            if (!ParseReal(v, o.simulator.bench.seebeck) || !(o.simulator.bench.seebeck > 0)) return bad();
        } else if (name == "--resistance") {
            if (!ParseReal(v, o.simulator.bench.internalResistance) || !(o.simulator.bench.internalResistance > 0))
                return bad();
        } else if (name == "--resistance-tempco") {
            // The temperature coefficient may be negative, but its magnitude is capped at 0.1 per
            // kelvin.
            if (!ParseReal(v, o.simulator.bench.resistanceTempco) || std::fabs(o.simulator.bench.resistanceTempco) > 0.1)
                return bad();
        } else if (name == "--conductance") {
            if (!ParseReal(v, o.simulator.bench.thermalConductance) || !(o.simulator.bench.thermalConductance > 0))
                return bad();
        } else if (name == "--regulator-tau") {
            if (!ParseReal(v, o.simulator.bench.regulatorTimeConstant) || !(o.simulator.bench.regulatorTimeConstant > 0))
                return bad();
        } else if (name == "--drift-tau") {
            if (!ParseReal(v, o.simulator.bench.driftTimeConstant) || !(o.simulator.bench.driftTimeConstant > 0))
                return bad();
        } else if (name == "--command-log") {
            o.commandLogPath = v;
        } else if (name == "--control") {
            o.controlSocketPath = v;
        } else if (name == "--unplug-after") {
            // These offsets are seconds after start and stay unset unless given.
            if (!ParseSeconds(v, o.unplugAfterSeconds)) return bad();
        } else if (name == "--replug-after") {
            if (!ParseSeconds(v, o.replugAfterSeconds)) return bad();
        } else if (name == "--telemetry-off-after") {
            if (!ParseSeconds(v, o.telemetryOffAfterSeconds)) return bad();
        } else if (name == "--stall-after") {
            if (!ParseSeconds(v, o.stallAfterSeconds)) return bad();
        } else if (name == "--stall-for") {
            // Parsed into a local optional because stallSeconds is a plain double; the length must
            // lie in 0 to 3600 seconds.
            std::optional<double> seconds;
            if (!ParseSeconds(v, seconds) || *seconds > 3600) return bad();
            o.stallSeconds = *seconds;
        } else if (name == "--echo-delay") {
            if (!ParseNumber(v, f.echoDelayMs) || f.echoDelayMs < 0) return bad();
        } else if (name == "--error-code") {
            // Read as hex with no prefix, so "2A" gives 42. It must lie in 1..0xFF, and 0 is
            // refused because a code of 0 means the fault is off.
            if (!ParseNumber(v, f.errorCode, 16) || f.errorCode <= 0 || f.errorCode > 0xFF)
                return bad();
        } else if (name == "--garbage") {
            // A count of 0 leaves the fault off; negatives are refused.
            if (!ParseNumber(v, f.garbageBytes) || f.garbageBytes < 0) return bad();
        } else if (name == "--overlong") {
            if (!ParseNumber(v, f.overlongFrame) || f.overlongFrame < 0) return bad();
        }
    }
    // Reached only when every argument was accepted, so the error is still empty.
    return o;
}

}  // namespace km7240sim
