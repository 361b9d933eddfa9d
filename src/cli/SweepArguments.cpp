#include "cli/SweepArguments.h"

namespace kelvara::cli {

std::optional<SweepArguments> ParseSweepArguments(const std::vector<std::string>& args, std::string* error) {
    SweepArguments a;
    ArgReader reader(args);
    bool pointsGiven = false;
    bool settleGiven = false;
    while (!reader.Done() && !reader.Failed()) {
        if (TakeBoardOption(reader, a.board) || TakeAnalysisOption(reader, a.analysis)) continue;
        if (reader.TakeFlag("--steady")) {
            a.sweep.steady = true;
        } else if (auto v = reader.TakeValue("--points")) {
            const auto n = ParseWhole(*v, kMinCliSweepPoints, kMaxCliSweepPoints);
            if (!n) reader.Fail("bad --points '" + *v + "': a whole number from 3 to 256");
            else a.sweep.points = static_cast<int>(*n);
            pointsGiven = true;
        } else if (auto v = reader.TakeValue("--settle")) {
            const auto s = ParseWhole(*v, 0, 255);
            if (!s) reader.Fail("bad --settle '" + *v + "': whole seconds from 0 to 255");
            else a.sweep.settleSeconds = static_cast<int>(*s);
            settleGiven = true;
        } else if (auto v = reader.TakeValue("--max-wait")) {
            const auto s = ParseWhole(*v, 1, 3600);
            if (!s) reader.Fail("bad --max-wait '" + *v + "': whole seconds from 1 to 3600");
            else a.sweep.maxWaitSeconds = static_cast<int>(*s);
        } else if (auto v = reader.TakeValue("--source")) {
            const auto source = measure::SourceFromName(*v);
            if (!source) reader.Fail("bad --source '" + *v + "': GEN or LOAD");
            else a.sweep.source = *source;
        } else if (auto v = reader.TakeValue("--spacing")) {
            if (*v == "current") a.currentSpacing = true;
            else if (*v == "load") a.currentSpacing = false;
            else reader.Fail("bad --spacing '" + *v + "': load or current");
        } else if (auto v = reader.TakeValue("--out")) {
            if (v->empty()) reader.Fail("--out must name a folder");
            a.outDir = *v;
        } else if (!reader.Failed()) {
            reader.Fail("unknown option '" + reader.Current() + "'");
        }
    }
    if (!reader.Failed() && !pointsGiven) reader.Fail("--points is required");
    if (!reader.Failed() && !settleGiven) reader.Fail("--settle is required");
    if (!reader.Failed() && a.outDir.empty()) reader.Fail("--out is required");
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    a.sweep.failOnUnconfirmedCommand = true;
    a.sweep.couples = a.analysis.couples.value_or(0);
    return a;
}

std::string SweepUsage() {
    return "Usage: kelvara-cli sweep --points N --settle S [--steady] [--max-wait S] [--source GEN|LOAD]\n"
           "                         [--couples N] [--module ID] [--u-temp K] [--u-heat %] [--u-volt %]\n"
           "                         [--u-curr %] [--spacing load|current] --out DIR [board options]\n"
           "Puts the board under PC control and runs one volt-ampere sweep as the window's GO button does:\n"
           "the load steps from off to full scale in N equal steps, each point is read after S seconds.\n"
           "Writes DIR/results.csv (the module's figures with their standard uncertainties), DIR/points.csv\n"
           "(every point) and DIR/run.json (what the figures rest on), prints the\n"
           "figures, and leaves the load off, also when stopped (Ctrl+C) or failing.\n\n"
           "  --points N      number of points, 3 to 256\n"
           "  --settle S      stabilisation time after each load step, whole seconds (0 to 255)\n"
           "  --steady        after it, also wait until the bench is steady: over the last S seconds\n"
           "                  (at least 2) dT moved less than 0.1 K and U less than 0.5 %\n"
           "  --max-wait S    the steady-state wait's limit per point (default 60); the point is then\n"
           "                  taken and marked not settled\n"
           "  --source X      GEN (UGen, IGen; default) or LOAD (ULoad, ILoad; the figures are corrected\n"
           "                  to the module's terminals with the GEN shunt the board reports)\n"
           "  --spacing X     load: the load steps in N equal steps (default, as the window's GO);\n"
           "                  current: the currents step evenly from open circuit to full scale, so\n"
           "                  that the maximum-power point is bracketed (the board is read at open\n"
           "                  circuit and at full load first, S seconds each, to place the steps)\n"
           "  --out DIR       folder for the files (created; files of those names are replaced)\n\n" +
           AnalysisOptionsUsage() + "\n" + BoardOptionsUsage() +
           "\nExit codes: 0 done, 1 the connection or the measurement failed (or Ctrl+C), 2 bad usage.\n";
}

}  // namespace kelvara::cli
