/*
 * Turns one board frame into model updates. Handle raises the frame's signals, queues a
 * semicolon-free copy, and tries it as telemetry. It then calls an Apply method for each response
 * prefix found in the raw line. Telemetry parsing and ReadValues share the values_ list, and each
 * refills it, so an Apply method must read values_ straight after its own ReadValues call, before
 * the next parse clears it.
 */
#include "Advanced/Device/LineHandler.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/DiagLog.h"

namespace kelvara {
namespace {

constexpr std::uint16_t kTelemetryMask = kFullTelemetryMask;
constexpr std::size_t kMaxValueText = 1024;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A hexadecimal number of 1 to 8 digits; 0 for anything else (empty text included).
std::uint32_t HexOrZero(const std::string& text) {
    // Eight digits at most, so the value always fits in 32 bits. Example: "1A" gives 1*16 + 10 =
    // 26, while "1G" gives 0 at the 'G'.
    if (text.empty() || text.size() > 8) return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return 0;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

}  // namespace

void LineHandler::Handle(const char* rawLine, bool errorFlag, bool logEnabled) {
    const std::string line(rawLine);

    if (errorFlag) model_.ErrorSeen.Set();
    // The board gave up an entry left open too long; the Write routine waits for this before it
    // types a command again after a missed echo.
    if (line.find("<ERROR-02") != std::string::npos) model_.EntryClosed.Set();

    std::string text;
    text.reserve(line.size());
    // Semicolons are dropped only from the queued and logged copy; all parsing below uses the
    // unchanged line.
    for (char c : line)
        if (c != ';') text.push_back(c);
    model_.QueueLine(text);
    if (logEnabled)
        DiagLog::Send("[Advanced\\Device\\Tessel_device line 365]  (" + text + ")");

    // The list is emptied first because the same list serves the responses below.
    values_.clear();
    if (ParseTelemetryLine(line.c_str(), values_, "{ ", " };", '\t', kTelemetryMask)) {
        model_.Values.ApplyTelemetry(values_, kTelemetryMask);
        model_.ValuesUpdated.Set();
        model_.Telemetry.Publish(model_.Values.Snapshot());
    } else if (line.find("{ ") != std::string::npos) {
        model_.CountMalformedTelemetryLine();
    }

    // Each prefix is checked on its own, so a frame holding several responses applies every one of
    // them.
    if (line.find("<06 ") != std::string::npos) ApplyLoad(line);
    if (auto at = line.find("<16 "); at != std::string::npos) ApplyPCMode(line, at);
    if (auto at = line.find("<19 "); at != std::string::npos) ApplyCurrentLevel(line, at);
    if (auto at = line.find("<08 0-"); at != std::string::npos) ApplyLimits(line, at, "<08 0-", 0);
    if (auto at = line.find("<08 1-"); at != std::string::npos) ApplyLimits(line, at, "<08 1-", 1);
    if (auto at = line.find("<41 "); at != std::string::npos) {
        DiagLog::Send(line);
        if (ReadValues(line, at, "<41 ", 2)) {
            model_.Values.RGen.store(ToSingle(values_[0]), std::memory_order_relaxed);
            model_.Values.RLoad.store(ToSingle(values_[1]), std::memory_order_relaxed);
        }
    }
    if (auto at = line.find("<40 "); at != std::string::npos) {
        DiagLog::Send(line);
        if (ReadValues(line, at, "<40 ", 2)) {
            model_.Values.HotSensorFactor.store(ToSingle(values_[0]), std::memory_order_relaxed);
            model_.Values.ColdSensorFactor.store(ToSingle(values_[1]), std::memory_order_relaxed);
        }
    }
}

void LineHandler::ApplyLoad(const std::string& line) {
    DiagLog::Send(line);
    const std::size_t dash = line.rfind('-');
    const std::size_t space = line.rfind(' ');
    std::string number;
    // The number lies between the last '-' and the last space. For "<06 0-1F >" that is "1F",
    // which gives 31. With no such pair the text stays empty and the level becomes 0, and
    // LoadReported is still set.
    if (dash != std::string::npos && space != std::string::npos && dash < space)
        number = line.substr(dash + 1, space - dash - 1);
    // Only the low byte is kept: "1FF" stores 0xFF.
    model_.Values.LoadLevel.store(static_cast<std::uint8_t>(HexOrZero(number) & 0xFF),
                                  std::memory_order_relaxed);
    model_.LoadReported.Set();
}

void LineHandler::ApplyPCMode(const std::string& line, std::size_t at) {
    DiagLog::Send(line);
    const std::size_t pos = at + 4;
    if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return;
    // The digit '0' sets mode 1; any other digit sets 0.
    model_.SetPCMode(line[pos] == '0' ? 1 : 0);
}

void LineHandler::ApplyCurrentLevel(const std::string& line, std::size_t at) {
    DiagLog::Send(line);
    const std::size_t pos = at + 4;
    // Two characters must follow the prefix, and both must be hex digits. Only the low bit of the
    // second decides: "<19 0A" has low digit 10, which is even, so it sets 1.
    if (pos + 1 >= line.size()) return;
    const int high = HexDigit(line[pos]);
    const int low = HexDigit(line[pos + 1]);
    if (high < 0 || low < 0) return;
    model_.SetCurrentLevel((low & 1) == 0 ? 1 : 0);
}

void LineHandler::ApplyLimits(const std::string& line, std::size_t at, const char* prefix, int side) {
    DiagLog::Send(line);
    if (!ReadValues(line, at, prefix, 3)) return;
    // The third value is a whole number of the board's; one that no int can hold is not a limit.
    const double time = std::trunc(values_[2]);
    // NaN fails both comparisons and is rejected too. Example: 12.7 truncates to 12. All three
    // values apply together or none do.
    if (!(time >= std::numeric_limits<int>::min() && time <= std::numeric_limits<int>::max())) return;
    model_.SetTMin(side, ToSingle(values_[0]));
    model_.SetTMax(side, ToSingle(values_[1]));
    model_.SetTTime(side, static_cast<int>(time));
}

bool LineHandler::ReadValues(const std::string& line, std::size_t at, const char* prefix,
                             std::size_t needed) {
    values_.clear();
    // substr limits the parsed text to 1024 characters from the prefix onward.
    const std::string text = line.substr(at, kMaxValueText);
    return ParseValueList(text.c_str(), values_, prefix, ";", ' ') && values_.size() >= needed;
}

}  // namespace kelvara
