// kelvara-cli status: what the board reports about itself, and one telemetry snapshot.
#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/BoardSession.h"
#include "cli/CliCommand.h"
#include "cli/Interrupt.h"

namespace kelvara::cli {
namespace {

std::string StatusUsage() {
    return "Usage: kelvara-cli status [--json] [board options]\n"
           "Connects, brings the board into the console's state and prints its mode, temperature limits,\n"
           "current range, shunts, sensor factors and one telemetry snapshot. Changes nothing else.\n"
           "  --json   the same as one JSON object (temperatures in C, voltages in V, currents in A,\n"
           "           heat flows in W, shunts in ohm)\n\n" +
           BoardOptionsUsage() + "\nExit codes: 0 done, 1 no board or no telemetry, 2 bad usage.\n";
}

// What the board has not told this session is printed as "unknown", never as the value table's
// starting 0: a "load level: 0" beside a current of an ampere sends the operator the wrong way.
void PrintStatus(const measure::BenchSession& session) {
    const measure::BoardIdentity id = session.Identity();
    const TelemetrySnapshot v = session.Current().values;
    std::printf("mode: %s\n", !id.modeReported ? "unknown (the board did not answer \"16\")"
                              : id.pcMode      ? "PC"
                                               : "local");
    const measure::SetpointLimits l = id.limits.value_or(measure::SetpointLimits{});
    const struct {
        const char* name;
        float min, max;
        int time;
    } sides[] = {{"HOT", l.hotMin, l.hotMax, id.hotLimitTime}, {"COLD", l.coldMin, l.coldMax, id.coldLimitTime}};
    for (int side = 0; side < 2; ++side) {
        const auto& s = sides[side];
        if (s.min == 0 && s.max == 0 && s.time == 0)
            std::printf("%s limits: unknown (the board did not answer \"08 %d\")\n", s.name, side);
        else
            std::printf("%s limits: %.2f .. %.2f C, time %d\n", s.name, s.min, s.max, s.time);
    }
    std::printf("current range: %s\n", !id.currentRangeReported ? "unknown (the board did not answer \"19\")"
                                       : id.lowCurrentRange     ? "low"
                                                                : "high");
    std::printf("shunts: GEN %.6f ohm, LOAD %.6f ohm\n", v.RGen, v.RLoad);
    std::printf("sensor factors: HOT %.6f, COLD %.6f\n", v.HotSensorFactor, v.ColdSensorFactor);
    std::printf("N: %d\n", static_cast<int>(v.N));
    std::printf("board time: %u ms\n", static_cast<unsigned>(v.Time));
    std::printf("THot: %.3f C (set %.2f, regulator %s)\n", v.THot, v.TSetPointHot, (v.PidStatusHot & 1) ? "on" : "off");
    std::printf("TCold: %.3f C (set %.2f, regulator %s)\n", v.TCold, v.TSetPointCold, (v.PidStatusCold & 1) ? "on" : "off");
    std::printf("QHot: %.4f W\nQCold: %.4f W\n", v.QHot, v.QCold);
    std::printf("UGen: %.5f V\nIGen: %.5f A\nULoad: %.5f V\nILoad: %.5f A\nUInput: %.3f V\n", v.UGen, v.IGen, v.ULoad,
                v.ILoad, v.UInput);
    // The board tells its load position only in answer to a load command, which status never sends.
    if (id.loadReported)
        std::printf("load level: %u\n", static_cast<unsigned>(v.LoadLevel));
    else
        std::printf("load level: unknown (the board reports it only in answer to a load command)\n");
    std::printf("device status: %04X\n", static_cast<unsigned>(v.DeviceStatus));
    std::printf("malformed telemetry lines: %llu\n", static_cast<unsigned long long>(session.MalformedLines()));
}

void PrintStatusJson(const measure::BenchSession& session) {
    const measure::BoardIdentity id = session.Identity();
    const TelemetrySnapshot v = session.Current().values;
    const measure::SetpointLimits l = id.limits.value_or(measure::SetpointLimits{});
    const nlohmann::json status = {
        {"mode", id.pcMode ? "PC" : "local"},
        {"limits",
         {{"hot", {{"min_C", l.hotMin}, {"max_C", l.hotMax}, {"time", id.hotLimitTime}}},
          {"cold", {{"min_C", l.coldMin}, {"max_C", l.coldMax}, {"time", id.coldLimitTime}}}}},
        {"current_range", id.lowCurrentRange ? "low" : "high"},
        {"shunts_ohm", {{"gen", v.RGen}, {"load", v.RLoad}}},
        {"sensor_factors", {{"hot", v.HotSensorFactor}, {"cold", v.ColdSensorFactor}}},
        {"N", static_cast<int>(v.N)},
        {"board_time_ms", static_cast<unsigned>(v.Time)},
        {"hot", {{"T_C", v.THot}, {"setpoint_C", v.TSetPointHot}, {"regulator_on", (v.PidStatusHot & 1) != 0}}},
        {"cold", {{"T_C", v.TCold}, {"setpoint_C", v.TSetPointCold}, {"regulator_on", (v.PidStatusCold & 1) != 0}}},
        {"QHot_W", v.QHot},
        {"QCold_W", v.QCold},
        {"UGen_V", v.UGen},
        {"IGen_A", v.IGen},
        {"ULoad_V", v.ULoad},
        {"ILoad_A", v.ILoad},
        {"UInput_V", v.UInput},
        {"load_level", static_cast<unsigned>(v.LoadLevel)},
        {"device_status", static_cast<unsigned>(v.DeviceStatus)}};
    std::printf("%s\n", status.dump(2).c_str());
}

int RunStatus(const std::vector<std::string>& args) {
    BoardOptions board;
    bool json = false;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else
            rest.push_back(a);
    }
    ArgReader reader(rest);
    while (!reader.Done() && !reader.Failed()) {
        if (!TakeBoardOption(reader, board) && !reader.Failed()) reader.Fail("unknown option '" + reader.Current() + "'");
    }
    if (reader.Failed()) {
        std::fprintf(stderr, "kelvara-cli status: %s; see 'kelvara-cli status --help'.\n", reader.Error().c_str());
        return kExitUsage;
    }
    InstallInterruptHandlers();
    BoardSession session;
    std::string error;
    if (!session.Open(board, InterruptRequested(), &error)) {
        std::fprintf(stderr, "kelvara-cli status: %s\n", error.c_str());
        return kExitFailure;
    }
    if (json)
        PrintStatusJson(session.Session());
    else
        PrintStatus(session.Session());
    return kExitOk;
}

const CommandRegistrar registrar({"status", "the board's mode, limits, shunts, sensor factors and one snapshot",
                                  StatusUsage(), RunStatus});

}  // namespace
}  // namespace kelvara::cli
