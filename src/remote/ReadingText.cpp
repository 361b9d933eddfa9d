/*
 * Turns bench readings and run states into the plain text the remote fronts send: floats as their
 * shortest round-trip digits, a whole telemetry row in the log's column order, UTC timestamps and
 * SCPI-quoted strings. Header and row walk the same column list, so their fields line up.
 */
#include "remote/ReadingText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "measure/TelemetryLogRow.h"

namespace kelvara::remote {

std::string ScpiReading(float value) {
    // NaN and both infinities all become the one SCPI not-a-number value.
    if (!std::isfinite(value)) return "9.91E+37";
    char buffer[32];
    // std::to_chars without a format gives the shortest text that parses back to the same float,
    // with '.' whatever the locale: 0.1f prints as 0.1, not 0.100000001.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string MeasureAllHeader() {
    std::string header;
    for (const measure::LogColumn& column : measure::TelemetryLogColumns()) {
        if (!header.empty()) header += ',';
        header += column.name;
    }
    return header;
}

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    // Rounds toward minus infinity so that times before the epoch still split right: -1 ms gives
    // second -1 and, below, millisecond 999.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(((ms % 1000) + 1000) % 1000));
    return text;
}

std::string MeasureAllRow(const BenchReading& reading) {
    std::string row;
    for (const measure::LogColumn& column : measure::TelemetryLogColumns()) {
        if (!row.empty()) row += ',';
        if (column.format == measure::FieldFormat::ClockTime) {
            row += IsoUtcTime(reading.captured);
            continue;
        }
        const double v = column.value(reading.values);
        // While no board is connected every value column reads 9.91E+37, but the time column still
        // carries the capture time.
        if (!reading.connected) {
            row += ScpiReading(NAN);
        } else if (column.format == measure::FieldFormat::Unsigned || column.format == measure::FieldFormat::Hex2 ||
                   column.format == measure::FieldFormat::Hex4) {
            // Hex columns are sent as their decimal integer value, not as hex digits.
            row += std::to_string(static_cast<unsigned long>(v));
        } else {
            // Every other column holds a float of the value table, so this gives back its digits.
            row += ScpiReading(static_cast<float>(v));
        }
    }
    return row;
}

std::string ScpiString(const std::string& text) {
    std::string quoted = "\"";
    // Each quote is doubled, so a text holding a"b is sent as "a""b".
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string RunProgressText(const RunProgress& p) {
    switch (p.state) {
        case RunState::Idle: return "IDLE";
        case RunState::Running: return "RUNNING," + std::to_string(p.at) + "," + std::to_string(p.of);
        case RunState::Done: return "DONE";
        case RunState::Failed: {
            std::string reason;
            // Quotes in the reason turn into apostrophes so that the quoted field cannot end
            // early.
            for (char c : p.reason) reason += c == '"' ? '\'' : c;
            return "FAILED,\"" + reason + "\"";
        }
    }
    // Reached only for a state value outside the enumerators.
    return "IDLE";
}

}  // namespace kelvara::remote
