#pragma once
// Every command text the console sends to the KM7240, and the limits of its command buffer: the
// one place they are spelled. Two spellings that look like slips are the board's long-standing
// ones and stay as they are sent: the start-up asks for the full mask as "87ff" while the debug
// page's Telemetry button sends "87FF", and switching to PC mode parks the load with "06 0 2 20 0"
// while the load slider's zero is "06 0 2 20 00". The board takes both.
#include <cstdint>
#include <string>
#include <string_view>

// The telemetry mask with every field the console knows.
inline constexpr std::uint16_t kFullTelemetryMask = 0x87FF;

namespace kelvara::board {

// The board's command buffer: LastCmd holds at most this many characters plus its NUL.
inline constexpr int kCommandCapacity = 32;
inline constexpr int kMaxCommandLength = kCommandCapacity - 1;

// Queries; each answer updates the device model.
inline constexpr std::string_view kAskMode = "16";
inline constexpr std::string_view kAskHotLimits = "08 0";
inline constexpr std::string_view kAskColdLimits = "08 1";
inline constexpr std::string_view kAskCurrentRange = "19";
inline constexpr std::string_view kAskShunts = "41";
inline constexpr std::string_view kAskSensorFactors = "40";
// The start-up's request for the full telemetry, every 10 periods.
inline constexpr std::string_view kStartTelemetryAtStartup = "02 10 87ff";

inline constexpr std::string_view kPcMode = "16 0";
inline constexpr std::string_view kLocalMode = "16 1";
inline constexpr std::string_view kLowCurrentRange = "19 0";
inline constexpr std::string_view kHighCurrentRange = "19 1";

// Load position 0, as the slider, the sweeps and every restore send it.
inline constexpr std::string_view kLoadOff = "06 0 2 20 00";
// The load parked as PC mode is switched on.
inline constexpr std::string_view kLoadOffOnPcMode = "06 0 2 20 0";

// "06 0 2 20 00" for position 0; otherwise "06 0 2 00 " and the position's low 8 bits as two
// upper-case hex digits.
std::string LoadCommand(int position);
// "02 <period> 87FF" starts the full telemetry at that period, "02 <period> 0" stops it.
std::string TelemetryCommand(int period);
std::string TelemetryStopCommand(int period);
// "30 <side> , <value>": a side's setpoint (0 HOT, 1 COLD), the value as given.
std::string SetpointCommand(int side, std::string_view value);
// "30 <side> 1" starts a side's regulator, "30 <side> 0" stops it.
std::string RegulatorCommand(int side, bool run);

}  // namespace kelvara::board
