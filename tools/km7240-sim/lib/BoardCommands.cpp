/*
 * Runs one board command against a BoardState. ExecuteCommand splits the text into space-separated
 * fields and dispatches on the first field, the group. Each handler checks the field count and
 * formats, then changes the settings or the BenchModel and builds the answer string. Malformed
 * input answers with an error code, and a setpoint outside the limits answers with access denied.
 * DeviceStatus packs the same state into the telemetry status bits.
 */
#include "BoardCommands.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "NumberText.h"

namespace km7240sim {
namespace {

constexpr char kEndLine[] = "\r\n";
constexpr int kUnknownCommand = 0x08;
constexpr int kAccessDenied = 0x04;

// Runs of spaces count as one separator, and leading and trailing spaces are dropped. For example,
// "  06  0" gives {"06", "0"}, while an all-space text gives no fields.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos == text.size()) break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        fields.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

template <typename T>
bool ParseInteger(std::string_view text, T& value, int base) {
    // The whole text must be consumed, so "12x" fails. A value that does not fit T also fails,
    // because from_chars then reports an error.
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseReal(std::string_view text, double& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan"; the isfinite check rejects them.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ParseSide(std::string_view text, Side& side) {
    if (text == "0") side = kHot;
    else if (text == "1") side = kCold;
    else return false;
    return true;
}

std::string PairAnswer(const char* prefix, const double (&values)[2]) {
    return prefix + SignificantText(values[0], 9) + " " + SignificantText(values[1], 9) + ";" +
           kEndLine;
}

std::string ModeAnswer(const BoardState& board) {
    // The answer is inverted: PC mode answers "0" and board mode answers "1".
    return std::string("<16 ") + (board.settings.pcMode ? "0" : "1") + kEndLine;
}

std::string CurrentRangeAnswer(const BoardState& board) {
    // Bit 0 set: high range.
    return std::string("<19 ") + (board.bench.LowCurrentRange() ? "00" : "01") + kEndLine;
}

// Side 0 gives "<08 0-" followed by the minimum, the maximum and the time, then ";" and CR LF.
std::string LimitsAnswer(const BoardState& board, Side side) {
    const SetPointLimits& l = board.settings.limits[side];
    return "<08 " + std::to_string(static_cast<int>(side)) + "-" + FixedText(l.min, 1) + " " +
           FixedText(l.max, 1) + " " + std::to_string(l.time) + ";" + kEndLine;
}

std::string LoadAnswer(const BoardState& board) {
    char buffer[32];
    // The level is printed as two hex digits, so 255 gives "<06 0-2-FF " followed by CR LF. The
    // format leaves a space before the line end.
    std::snprintf(buffer, sizeof buffer, "<06 0-2-%02X %s", board.bench.LoadLevel(), kEndLine);
    return buffer;
}

// "02 P MASK": P in units of 10 ms (decimal), MASK hexadecimal.
std::string Telemetry(const std::vector<std::string_view>& f, BoardState& board) {
    unsigned period = 0;
    std::uint16_t mask = 0;
    if (f.size() != 3 || !ParseInteger(f[1], period, 10) || !ParseInteger(f[2], mask, 16))
        return ErrorAnswer(kUnknownCommand);
    // A nonzero mask needs a nonzero period. A zero mask switches telemetry off whatever the
    // period is.
    if (mask != 0 && period == 0) return ErrorAnswer(kUnknownCommand);
    board.settings.telemetryPeriod = period;
    board.settings.telemetryMask = mask;
    // A change of setting is not reported, so the answer is empty.
    return {};
}

// "06 0 2 00 HH" sets the load to HH; "06 0 2 20 ..." switches it off; "06" reports it.
std::string Load(const std::vector<std::string_view>& f, BoardState& board) {
    if (f.size() == 1) return LoadAnswer(board);
    unsigned value = 0;
    // The value is parsed as hexadecimal, so "100" reads as 256 and is rejected by the 0xFF bound.
    if (f.size() != 5 || f[1] != "0" || f[2] != "2" || !ParseInteger(f[4], value, 16) ||
        value > 0xFF)
        return ErrorAnswer(kUnknownCommand);
    // Mode "20" ignores the value but still requires it to be valid hex.
    if (f[3] == "00") board.bench.SetLoadLevel(static_cast<std::uint8_t>(value));
    else if (f[3] == "20") board.bench.SetLoadLevel(0);
    else return ErrorAnswer(kUnknownCommand);
    return LoadAnswer(board);
}

// "30 S 1" / "30 S 0" run and stop a regulator; "30 S , V" sets its setpoint.
std::string Regulator(const std::vector<std::string_view>& f, BoardState& board) {
    Side side;
    if (f.size() < 3 || !ParseSide(f[1], side)) return ErrorAnswer(kUnknownCommand);
    // Exactly three fields ending in "0" or "1" stop or run the regulator. Any other shape must be
    // the setpoint form "S , V".
    if (f.size() == 3 && (f[2] == "0" || f[2] == "1")) {
        board.bench.SetRegulator(side, f[2] == "1");
        return {};
    }
    double value = 0;
    if (f.size() != 4 || f[2] != "," || !ParseReal(f[3], value))
        return ErrorAnswer(kUnknownCommand);
    const SetPointLimits& l = board.settings.limits[side];
    // The limits are inclusive. A setpoint equal to min or max is accepted, and a value outside
    // them leaves the setpoint unchanged.
    if (value < l.min || value > l.max) return ErrorAnswer(kAccessDenied);
    board.bench.SetSetPoint(side, value);
    return {};
}

}  // namespace

std::uint16_t DeviceStatus(const BoardState& board) {
    std::uint16_t status = 0;
    if (board.settings.pcMode) status |= 0x0001;
    if (board.bench.LowCurrentRange()) status |= 0x0002;
    if (board.bench.LoadLevel() != 0) status |= 0x0004;
    return status;
}

std::string ErrorAnswer(int code) {
    char buffer[24];
    // Only the low byte is printed, as two hex digits, so code 8 gives "<ERROR-08" followed by CR
    // LF.
    std::snprintf(buffer, sizeof buffer, "<ERROR-%02X%s", code & 0xFF, kEndLine);
    return buffer;
}

std::string ExecuteCommand(std::string_view command, BoardState& board) {
    const std::vector<std::string_view> f = SplitFields(command);
    if (f.empty()) return {};  // an empty command: the board just closes the entry
    const std::string_view group = f[0];

    if (group == "16") {
        // "16 0" selects PC mode and "16 1" leaves it. A bare "16" only reports the mode.
        if (f.size() == 2 && (f[1] == "0" || f[1] == "1")) board.settings.pcMode = f[1] == "0";
        else if (f.size() != 1) return ErrorAnswer(kUnknownCommand);
        return ModeAnswer(board);
    }
    if (group == "19") {
        // "19 0" selects the low current range and "19 1" the high one. The answer reports the
        // result in the same way.
        if (f.size() == 2 && (f[1] == "0" || f[1] == "1")) board.bench.SetLowCurrentRange(f[1] == "0");
        else if (f.size() != 1) return ErrorAnswer(kUnknownCommand);
        return CurrentRangeAnswer(board);
    }
    if (group == "08") {
        Side side;
        if (f.size() != 2 || !ParseSide(f[1], side)) return ErrorAnswer(kUnknownCommand);
        return LimitsAnswer(board, side);
    }
    // "41" and "40" answer only when sent alone. With extra fields they fall through to the
    // unknown-command error.
    if (group == "41" && f.size() == 1)
        return PairAnswer("<41 ", board.settings.shunts);
    if (group == "40" && f.size() == 1)
        return PairAnswer("<40 ", board.settings.sensorFactors);
    if (group == "02") return Telemetry(f, board);
    if (group == "06") return Load(f, board);
    if (group == "30") return Regulator(f, board);
    return ErrorAnswer(kUnknownCommand);
}

}  // namespace km7240sim
