#include "cli/FigureText.h"

#include <cstdio>

namespace kelvara::cli {

std::string FigureLine(const char* name, const measure::Figure& figure, const char* unit, int decimals) {
    char line[200];
    if (figure.value)
        std::snprintf(line, sizeof line, "  %-18s %.*f %s\n", name, decimals, *figure.value, unit);
    else
        std::snprintf(line, sizeof line, "  %-18s -  (%s)\n", name, figure.reason.empty() ? "not computed" : figure.reason.c_str());
    return line;
}

std::string FiguresText(const measure::SweepRun& run, const measure::RunResults& r) {
    std::string text = "Module (" + std::string(measure::SourceName(run.source)) + ", " + std::to_string(r.points) +
                       " points, " + std::to_string(run.couples) + " couples):\n";
    text += FigureLine("THot", r.THot, "C", 3);
    text += FigureLine("TCold", r.TCold, "C", 3);
    text += FigureLine("dT", r.dT, "K", 3);
    text += FigureLine("dT drift", r.dTDrift, "K", 3);
    text += FigureLine("Uoc", r.Uoc, "V", 5);
    text += FigureLine("Isc", r.Isc, "A", 5);
    text += FigureLine("Rint", r.R, "ohm", 5);
    text += FigureLine("R squared", r.R2, "", 6);
    text += FigureLine("residual sd", r.residualSd, "V", 6);
    text += FigureLine("Pmax (fitted)", r.Pmax, "W", 5);
    text += FigureLine("I at Pmax", r.IAtPmax, "A", 5);
    text += FigureLine("Pmax (measured)", r.PmaxMeasured, "W", 5);
    text += FigureLine("S", r.S, "V/K", 6);
    text += FigureLine("S per couple", r.SCouple, "V/K", 8);
    text += FigureLine("K (QCold/dT)", r.K, "W/K", 5);
    text += FigureLine("QHot/dT", r.KHot, "W/K", 5);
    text += FigureLine("ZT", r.ZT, "", 4);
    text += FigureLine("efficiency at MPP", r.etaMpp, "%", 3);
    text += FigureLine("eta max", r.etaMax, "%", 3);
    return text;
}

}  // namespace kelvara::cli
