/*
 * Turns a run's analysed figures into the aligned text lines kelvara-cli prints, and into a
 * one-line JSON copy of the results.csv row. FiguresText writes a header and then one FigureLine
 * per figure, in a fixed order. ResultsJsonLine reuses the CSV header and row builders, so its
 * keys and values match the file.
 */
#include "cli/FigureText.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "measure/CsvFiles.h"
#include "remote/ResultsJson.h"

namespace kelvara::cli {

// Handles three cases: a value with its uncertainty, a value alone (also when u is given but holds
// no value), and no value, which prints the reason or "not computed". The uncertainty gets one
// more decimal than the value, so decimals 5 gives the value as %.5f and its u as %.6f. Names are
// padded to 18 columns.
std::string FigureLine(const char* name, const measure::Figure& figure, const char* unit, int decimals,
                       const measure::Figure* u) {
    char line[240];
    if (figure.value && u && u->value)
        std::snprintf(line, sizeof line, "  %-18s %.*f %s  (u %.*f)\n", name, decimals, *figure.value, unit, decimals + 1,
                      *u->value);
    else if (figure.value)
        std::snprintf(line, sizeof line, "  %-18s %.*f %s\n", name, decimals, *figure.value, unit);
    else
        std::snprintf(line, sizeof line, "  %-18s -  (%s)\n", name, figure.reason.empty() ? "not computed" : figure.reason.c_str());
    return line;
}

std::string FiguresText(const measure::SweepRun& run, const measure::RunResults& r) {
    // A couple count of 0 or less reads as not given.
    const std::string couples = run.couples > 0 ? std::to_string(run.couples) + " couples" : "couples not given";
    std::string text = "Module (" + std::string(measure::SourceName(run.source)) + ", " + std::to_string(r.points) +
                       " points, " + couples + "; u: standard uncertainty, k = 1):\n";
    text += FigureLine("THot", r.THot, "C", 3);
    text += FigureLine("TCold", r.TCold, "C", 3);
    text += FigureLine("dT", r.dT, "K", 3);
    text += FigureLine("dT drift", r.dTDrift, "K", 3);
    text += FigureLine("dT rate", r.dTRate, "K/min", 3);
    text += FigureLine("Tm", r.Tm, "C", 3);
    text += FigureLine("Uoc", r.Uoc, "V", 5, &r.uUoc);
    text += FigureLine("Isc", r.Isc, "A", 5, &r.uIsc);
    text += FigureLine("Rint", r.R, "ohm", 5, &r.uR);
    text += FigureLine("R squared", r.R2, "", 6);
    text += FigureLine("residual sd", r.residualSd, "V", 6);
    text += FigureLine("Pmax (fitted)", r.Pmax, "W", 5, &r.uPmax);
    text += FigureLine("I at Pmax", r.IAtPmax, "A", 5);
    text += FigureLine("Pmax (measured)", r.PmaxMeasured, "W", 5);
    text += FigureLine("S", r.S, "V/K", 6, &r.uS);
    text += FigureLine("S (drift slope)", r.SFit, "V/K", 6);
    text += FigureLine("S per couple", r.SCouple, "V/K", 8);
    text += FigureLine("K (QCold/dT)", r.K, "W/K", 5, &r.uK);
    text += FigureLine("QHot/dT", r.KHot, "W/K", 5);
    text += FigureLine("ZT", r.ZT, "", 4, &r.uZT);
    text += FigureLine("efficiency at MPP", r.etaMpp, "%", 3, &r.uEtaMpp);
    text += FigureLine("eta max", r.etaMax, "%", 3);
    text += FigureLine("balance / QHot", r.balanceFrac, "", 4);
    const std::string flags = measure::FlagsText(r);
    // The label is padded to line up with the 18-wide name column, and a run without flags prints
    // "none".
    text += "  flags              " + (flags.empty() ? std::string("none") : flags) + "\n";
    return text;
}

std::string ResultsJsonLine(int step, const measure::SweepRun& run, const measure::RunResults& results) {
    // dump() without an indent produces a single line, so each step takes one line of output.
    return remote::CsvRowJson(measure::ResultsCsvHeader(), measure::ResultsCsvRow(step, run, results)).dump() + "\n";
}

}  // namespace kelvara::cli
