#pragma once
// The module's figures as kelvara-cli prints them: one per line, name, value and unit; a figure
// that could not be computed shows why instead of a number.
#include <string>

#include "measure/RunAnalysis.h"
#include "measure/SweepRun.h"

namespace kelvara::cli {

// "  Rint      1.5012 ohm" or "  Rint      -  (fewer than three distinct currents)".
std::string FigureLine(const char* name, const measure::Figure& figure, const char* unit, int decimals,
                       const measure::Figure* u = nullptr);

std::string FiguresText(const measure::SweepRun& run, const measure::RunResults& results);

// The run's results.csv row as one JSON object on one line (with its line end), keyed by the
// file's header, for --json: a program reads the same figures as from the file.
std::string ResultsJsonLine(int step, const measure::SweepRun& run, const measure::RunResults& results);

}  // namespace kelvara::cli
