#pragma once
// The *.vtxt volt-ampere diagram file: tab-separated text, one header naming the source and the
// time of the measurement, then one line per point:
//
//   Source<TAB>GEN                      (or LOAD)
//   Time<TAB>17-12-2026 03:14:05        (dd-mm-yyyy hh:nn:ss, local time of the first point)
//   U [V]<TAB>I [mA]<TAB>P [mW]
//   1.5<TAB>250<TAB>375
//
// Numbers are written with the locale's decimal separator, as the telemetry log is, in the
// shortest form that reads back as the same single-precision value (the board's values are single
// precision); either "." or "," is read back. P is U x I, there for the reader of the file; Load
// checks that it is a number and otherwise ignores it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/recording/VoltAmpPoint.h"

namespace kelvara::recording {

struct VoltAmpDiagram {
    int source = kSourceGen;  // kSourceGen or kSourceLoad
    std::string time;         // dd-mm-yyyy hh:nn:ss
    std::vector<VoltAmpPoint> points;
    bool operator==(const VoltAmpDiagram&) const = default;
};

// A file larger than this is not a diagram of this bench (at most a few hundred points).
inline constexpr std::size_t kMaxDiagramFileBytes = 4 * 1024 * 1024;

// "GEN", "LOAD", or empty for any other index.
std::string SourceName(int source);

// The file's lines, without line ends (the Log writer adds CR LF).
std::vector<std::string> DiagramLines(const VoltAmpDiagram& diagram, char decimalSeparator);

struct DiagramParseResult {
    std::optional<VoltAmpDiagram> diagram;  // set exactly when the whole text is a valid diagram
    std::string error;                      // why not, naming the line
};

// Reads a whole file's content. Lines may end in LF or CR LF; empty lines are allowed only at
// the end. Anything else malformed refuses the whole file.
DiagramParseResult ParseDiagram(std::string_view content);

}  // namespace kelvara::recording
