// kelvara-cli status: what the board reports about itself, and one telemetry snapshot.
#include <cstdio>

#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "cli/Interrupt.h"

namespace kelvara::cli {
namespace {

// Help text for `status`; the exit codes it lists are the ones RunStatus returns: kExitUsage when
// an option is bad, kExitFailure when the session does not open, kExitOk once the report is
// printed.
std::string StatusUsage() {
    return "Usage: kelvara-cli status [board options]\n"
           "Connects, brings the board into the console's state and prints its mode, temperature limits,\n"
           "current range, shunts, sensor factors and one telemetry snapshot. Changes nothing else.\n\n" +
           BoardOptionsUsage() + "\nExit codes: 0 done, 1 no board or no telemetry, 2 bad usage.\n";
}

// Prints the board's identity and the newest telemetry line as one line per quantity; nothing is
// sent to the board here.
void PrintStatus(const measure::BenchSession& session) {
    const measure::BoardIdentity id = session.Identity();
    const TelemetrySnapshot v = session.Current().values;
    std::printf("mode: %s\n", id.pcMode ? "PC" : "local");
    // A board that reported no limits still gets both limit lines, printed from a
    // default-constructed SetpointLimits.
    const measure::SetpointLimits l = id.limits.value_or(measure::SetpointLimits{});
    std::printf("HOT limits: %.2f .. %.2f C, time %d\n", l.hotMin, l.hotMax, id.hotLimitTime);
    std::printf("COLD limits: %.2f .. %.2f C, time %d\n", l.coldMin, l.coldMax, id.coldLimitTime);
    std::printf("current range: %s\n", id.lowCurrentRange ? "low" : "high");
    std::printf("shunts: GEN %.6f ohm, LOAD %.6f ohm\n", v.RGen, v.RLoad);
    std::printf("sensor factors: HOT %.6f, COLD %.6f\n", v.HotSensorFactor, v.ColdSensorFactor);
    std::printf("N: %d\n", static_cast<int>(v.N));
    std::printf("board time: %u ms\n", static_cast<unsigned>(v.Time));
    // Only bit 0 of PidStatusHot (and of PidStatusCold below) decides "on" or "off"; the other
    // bits are not shown.
    std::printf("THot: %.3f C (set %.2f, regulator %s)\n", v.THot, v.TSetPointHot, (v.PidStatusHot & 1) ? "on" : "off");
    std::printf("TCold: %.3f C (set %.2f, regulator %s)\n", v.TCold, v.TSetPointCold, (v.PidStatusCold & 1) ? "on" : "off");
    std::printf("QHot: %.4f W\nQCold: %.4f W\n", v.QHot, v.QCold);
    std::printf("UGen: %.5f V\nIGen: %.5f A\nULoad: %.5f V\nILoad: %.5f A\nUInput: %.3f V\n", v.UGen, v.IGen, v.ULoad,
                v.ILoad, v.UInput);
    std::printf("load level: %u\n", static_cast<unsigned>(v.LoadLevel));
    // Printed as at least four upper-case hex digits, zero-padded, so that 0x2A shows as 002A.
    std::printf("device status: %04X\n", static_cast<unsigned>(v.DeviceStatus));
}

int RunStatus(const std::vector<std::string>& args) {
    BoardOptions board;
    ArgReader reader(args);
    // Each pass takes one board option or records an unknown-option failure; the
    // `!reader.Failed()` test keeps a message TakeBoardOption just set from being replaced by
    // "unknown option".
    while (!reader.Done() && !reader.Failed()) {
        if (!TakeBoardOption(reader, board) && !reader.Failed()) reader.Fail("unknown option '" + reader.Current() + "'");
    }
    if (reader.Failed()) {
        std::fprintf(stderr, "kelvara-cli status: %s; see 'kelvara-cli status --help'.\n", reader.Error().c_str());
        return kExitUsage;
    }
    // Installed before Open, so that Ctrl+C while connecting sets the flag that Open watches.
    InstallInterruptHandlers();
    BoardSession session;
    std::string error;
    if (!session.Open(board, InterruptRequested(), &error)) {
        std::fprintf(stderr, "kelvara-cli status: %s\n", error.c_str());
        return kExitFailure;
    }
    PrintStatus(session.Session());
    return kExitOk;
}

const CommandRegistrar registrar({"status", "the board's mode, limits, shunts, sensor factors and one snapshot",
                                  StatusUsage(), RunStatus});

}  // namespace
}  // namespace kelvara::cli
