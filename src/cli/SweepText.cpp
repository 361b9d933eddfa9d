/*
 * Builds the one-line texts the command line prints during a sweep: a status line while a point is
 * in progress and a summary line once it is taken. Both number points from one by adding one to
 * the zero-based step or index.
 */
#include "cli/SweepText.h"

#include <cstdio>

namespace kelvara::cli {

std::string SweepStatusText(const measure::SweepProgress& p) {
    char text[96];
    // The engine's step 0 is shown as "point 1".
    const int point = p.step + 1;
    if (p.waitingForSteady)
        std::snprintf(text, sizeof text, "point %d: waiting for steady state, dT %+.3f K/min, U %+.3f %%/min", point,
                      p.dTRate, p.uRatePct);
    else if (p.averaging)
        std::snprintf(text, sizeof text, "point %d: averaging", point);
    else
        std::snprintf(text, sizeof text, "point %d: wait %lld s", point, p.secondsLeft);
    return text;
}

std::string SweepPointLine(const measure::SweepPoint& p, measure::Source source) {
    char line[192];
    // dT is THot minus TCold, with THot widened to double first. For example, 45.250 and 20.000
    // print as "dT 25.250 K". An unsettled point gets " (not settled)" appended.
    std::snprintf(line, sizeof line, "point %d: load %u, U %.5f V, I %.5f A, dT %.3f K, %d lines, waited %.1f s%s",
                  p.index + 1, static_cast<unsigned>(p.loadLevel), measure::PointVolts(p, source),
                  measure::PointAmps(p, source), static_cast<double>(p.values.THot) - p.values.TCold, p.samples,
                  p.waitSeconds, p.settled ? "" : " (not settled)");
    return line;
}

}  // namespace kelvara::cli
