#pragma once
// What the board does with one command once its closing CR arrived: the settings it changes and
// the answer it sends. Answers start with "<", the command group and the group's fields, and end
// with CR LF; commands that change a setting without reporting it answer nothing.
//
// Error answers: "<ERROR-08" for a command the board does not know or cannot read, "<ERROR-04"
// (access denied) for a setpoint outside the limits of the "08" answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "BenchModel.h"

namespace km7240sim {

struct SetPointLimits {
    double min;
    double max;
    int time;  // s, reported as the third value of the "08" answer
};

struct BoardSettings {
    bool pcMode = true;  // "<16 0": the PC controls the board
    SetPointLimits limits[2] = {{20.0, 250.0, 60}, {5.0, 80.0, 30}};
    double shunts[2] = {0.324637711, 0.311627895};   // ohm, "41" answer
    double sensorFactors[2] = {12.5, 11.8};          // W per V of the heat-flow sensors, "40"
    // Telemetry: one line every `telemetryPeriod` x 10 ms while the mask is not 0.
    unsigned telemetryPeriod = 0;
    std::uint16_t telemetryMask = 0;
};

inline constexpr int kTelemetryPeriodUnitMs = 10;

struct BoardState {
    BoardSettings settings;
    BenchModel bench;
};

// Status word of the telemetry line: bit 0 PC mode, bit 1 low current range, bit 2 load on.
std::uint16_t DeviceStatus(const BoardState& board);

std::string ErrorAnswer(int code);  // "<ERROR-HH" CR LF

// Runs one command (the text between the prompt and the closing CR) and returns the bytes the
// board answers with (empty when it answers nothing).
std::string ExecuteCommand(std::string_view command, BoardState& board);

}  // namespace km7240sim
