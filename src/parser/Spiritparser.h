#pragma once
// Decoding of the board's numeric texts: the telemetry line and the value lists of responses.
#include <cstdint>
#include <string>
#include <vector>

using TValueList = std::vector<double>;

// Both routines remove every occurrence of `start`, then of `end`, trim characters up to 0x20 at
// both ends and parse what is left; the markers are skipped wherever they reappear. Empty markers
// are refused (false). Safe to call from several threads.

// Whole-line match of one telemetry line. On success `values` is replaced by the numbers read
// (sixteen with a non-zero mask); on failure it is left untouched.
bool ParseTelemetryLine(const char* line, TValueList& values, const std::string& start,
                        const std::string& end, char separator, std::uint16_t mask);

// Whole-line match of a run of real numbers. Numbers are appended as they are read, also when the
// line fails part-way; the caller clears the list first.
bool ParseValueList(const char* line, TValueList& values, const std::string& start,
                    const std::string& end, char separator);
