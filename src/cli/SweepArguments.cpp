/*
 * Reads the `sweep` command line into SweepArguments, starting from the engine's unattended
 * defaults. Each argument is offered first to the shared board and analysis readers, then to the
 * sweep's own flags and values. Each value is checked against its range, and a bad value is
 * recorded as a failure on the ArgReader, which ends the loop. The required options are then
 * checked, so only the first problem is reported. On success the analysis's couple count is copied
 * into the sweep options.
 */
#include "cli/SweepArguments.h"

namespace kelvara::cli {
namespace {

// Formats a range such as {0, 255} as "0 to 255", so that the messages for --settle and --max-wait
// follow the constants rather than fixed text.
std::string Range(measure::WholeRange r) { return std::to_string(r.min) + " to " + std::to_string(r.max); }

}  // namespace

std::optional<SweepArguments> ParseSweepArguments(const std::vector<std::string>& args, std::string* error) {
    SweepArguments a;
    // Every option that is not given keeps the value UnattendedSweepOptions gives it.
    a.sweep = measure::UnattendedSweepOptions();
    ArgReader reader(args);
    bool pointsGiven = false;
    bool settleGiven = false;
    // The loop stops at the first failure, so the message reported is the one for the earliest bad
    // argument.
    while (!reader.Done() && !reader.Failed()) {
        // An option the board or analysis reader takes never reaches the checks below. One either
        // reader rejects leaves the reader failed, and the chain below then adds no message of its
        // own.
        if (TakeBoardOption(reader, a.board) || TakeAnalysisOption(reader, a.analysis)) continue;
        if (reader.TakeFlag("--json")) {
            a.json = true;
        } else if (reader.TakeFlag("--steady")) {
            a.sweep.steady = true;
        } else if (auto v = reader.TakeValue("--points")) {
            // The bounds come from kFittedPointsRange through kMinCliSweepPoints and
            // kMaxCliSweepPoints, so a value such as 2 or 300 is refused with those numbers in the
            // message.
            const auto n = ParseWhole(*v, kMinCliSweepPoints, kMaxCliSweepPoints);
            if (!n) reader.Fail("bad --points '" + *v + "': a whole number from " + std::to_string(kMinCliSweepPoints) + " to " + std::to_string(kMaxCliSweepPoints));
            else a.sweep.points = static_cast<int>(*n);
            // Set even when the value was refused: the parse failure is already recorded, so
            // "--points is required" must not be reported in its place.
            pointsGiven = true;
        } else if (auto v = reader.TakeValue("--settle")) {
            const auto s = ParseWhole(*v, measure::kSettleSecondsRange.min, measure::kSettleSecondsRange.max);
            if (!s) reader.Fail("bad --settle '" + *v + "': whole seconds from " + Range(measure::kSettleSecondsRange));
            else a.sweep.settleSeconds = static_cast<int>(*s);
            settleGiven = true;
        } else if (auto v = reader.TakeValue("--max-wait")) {
            const auto s = ParseWhole(*v, measure::kMaxWaitSecondsRange.min, measure::kMaxWaitSecondsRange.max);
            if (!s) reader.Fail("bad --max-wait '" + *v + "': whole seconds from " + Range(measure::kMaxWaitSecondsRange));
            else a.sweep.maxWaitSeconds = static_cast<int>(*s);
        } else if (auto v = reader.TakeValue("--average")) {
            // 0 is allowed here; the usage text says it takes the first new line instead of
            // averaging.
            const auto s = ParseDecimal(*v, 0, 600);
            if (!s) reader.Fail("bad --average '" + *v + "': seconds from 0 to 600");
            else a.sweep.averageSeconds = *s;
        } else if (auto v = reader.TakeValue("--max-rate")) {
            // The lower bound of 0.001 refuses 0 and negative rates, so the steady limit is always
            // a positive K/min.
            const auto r = ParseDecimal(*v, 0.001, 100);
            if (!r) reader.Fail("bad --max-rate '" + *v + "': K/min from 0.001 to 100");
            else a.sweep.steadyLimits.maxRateKPerMin = *r;
        } else if (auto v = reader.TakeValue("--window")) {
            // The lower bound is kMinSteadyWindowSeconds and the upper bound is 3600 s; the
            // message text is fixed and does not read the constant.
            const auto w = ParseDecimal(*v, measure::kMinSteadyWindowSeconds, 3600);
            if (!w) reader.Fail("bad --window '" + *v + "': seconds from 2 to 3600");
            else a.sweep.steadyLimits.windowSeconds = *w;
        } else if (auto v = reader.TakeValue("--source")) {
            const auto source = measure::SourceFromName(*v);
            if (!source) reader.Fail("bad --source '" + *v + "': GEN or LOAD");
            else a.sweep.source = *source;
        } else if (auto v = reader.TakeValue("--spacing")) {
            // Only the exact lower-case words "current" and "load" are accepted.
            if (*v == "current") a.currentSpacing = true;
            else if (*v == "load") a.currentSpacing = false;
            else reader.Fail("bad --spacing '" + *v + "': load or current");
        } else if (auto v = reader.TakeValue("--out")) {
            // An empty folder name is refused here, and the empty value it assigns would also fail
            // the required check after the loop.
            if (v->empty()) reader.Fail("--out must name a folder");
            a.outDir = *v;
        } else if (!reader.Failed()) {
            reader.Fail("unknown option '" + reader.Current() + "'");
        }
    }
    // The required options are checked in the order points, settle, out, each only while nothing
    // has failed. With none of them given, the message is "--points is required".
    if (!reader.Failed() && !pointsGiven) reader.Fail("--points is required");
    if (!reader.Failed() && !settleGiven) reader.Fail("--settle is required");
    if (!reader.Failed() && a.outDir.empty()) reader.Fail("--out is required");
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    // A --couples value not given becomes 0 in the sweep options.
    a.sweep.couples = a.analysis.couples.value_or(0);
    return a;
}

// The limits named here (3 to 256 points, 0 to 255 s settle) are written as fixed text, apart from
// the ranges ParseSweepArguments checks against its constants.
std::string SweepUsage() {
    return "Usage: kelvara-cli sweep --points N --settle S [--average S] [--steady] [--max-wait S]\n"
           "                         [--max-rate K] [--window S] [--source GEN|LOAD] [--couples N]\n"
           "                         [--module ID] [--u-temp K] [--u-heat %] [--u-volt %] [--u-curr %]\n"
           "                         [--spacing load|current] [--json] --out DIR [board options]\n"
           "Puts the board under PC control and runs one volt-ampere sweep: the load steps from off to\n"
           "full scale in N equal steps; S seconds after each step the point is taken as the mean of the\n"
           "telemetry lines of the averaging time. Only lines the board made after the load command took\n"
           "effect count: a board that sends none for 5 s fails the sweep, naming the point.\n"
           "Writes DIR/results.csv (the module's figures with their standard uncertainties), DIR/points.csv\n"
           "(every point) and DIR/run.json (what the figures rest on), prints the\n"
           "figures, and leaves the load off, also when stopped (Ctrl+C) or failing.\n\n"
           "  --points N      number of points, 3 to 256\n"
           "  --settle S      stabilisation time after each load step, whole seconds (0 to 255)\n"
           "  --average S     each point is the mean of the lines over S seconds after the wait (at least\n"
           "                  one line; default 1, 0 takes the first new line)\n"
           "  --steady        after the stabilisation time, also wait until the bench is shown steady:\n"
           "                  the least-squares rate of dT over the window, plus twice its standard\n"
           "                  error, is within --max-rate, and U's within 0.2 %/min (at least 1 mV/min);\n"
           "                  the window grows as lines come until that holds\n"
           "  --max-rate K    the steady limit for dT's rate, K/min (default 0.1)\n"
           "  --window S      the least window the rate is taken over, seconds (default 30, at least 2)\n"
           "  --max-wait S    the steady-state wait's limit per point (default 60); the point is then\n"
           "                  taken and marked not settled\n"
           "  --source X      GEN (UGen, IGen; default) or LOAD (ULoad, ILoad; the figures are corrected\n"
           "                  to the module's terminals with the GEN shunt the board reports)\n"
           "  --spacing X     load: the load steps in N equal steps (default, as the window's GO);\n"
           "                  current: the currents step evenly from open circuit to full scale, so\n"
           "                  that the maximum-power point is bracketed (the board is read at open\n"
           "                  circuit and at full load first, S seconds each, to place the steps)\n"
           "  --json          print the figures as one JSON object on one line: results.csv's columns as\n"
           "                  keys, numbers as numbers, a figure that could not be computed as null\n"
           "  --out DIR       folder for the files (created; files of those names already there are\n"
           "                  kept as backups: results.bak, results.1.bak, ...)\n\n" +
           AnalysisOptionsUsage() + "\n" + BoardOptionsUsage() +
           "\nExit codes: 0 done, 1 the connection or the measurement failed (or Ctrl+C), 2 bad usage.\n";
}

}  // namespace kelvara::cli
