#pragma once
// How the fronts write the bench's numbers: bare, "." as decimal point, every digit the board
// gave. Pure.
#include <string>

#include "remote/BenchAccess.h"

namespace kelvara::remote {

// The shortest text that reads back as the same float; SCPI's not-a-number 9.91E+37 for a value
// that is not finite.
std::string ScpiReading(float value);

// The *.ztxt column names, comma-separated.
std::string MeasureAllHeader();
// One row in those columns: SysTime as ISO 8601 UTC with milliseconds, the hex columns as their
// integer value, every other column a bare number (9.91E+37 for each while no board is there).
std::string MeasureAllRow(const BenchReading& reading);

// "2026-12-17T15:20:01.123Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time);

// IDLE | RUNNING,<at>,<of> | DONE | FAILED,"<reason>"
std::string RunProgressText(const RunProgress& progress);

// A SCPI string response: in double quotes, a quote inside doubled.
std::string ScpiString(const std::string& text);

}  // namespace kelvara::remote
