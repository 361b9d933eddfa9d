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

}  // namespace kelvara::cli
