/*
 * Reads record's command line into RecordArguments through ArgReader and holds its usage text.
 * Each value is range-checked as it is read. A bad value calls Fail, which ends the loop, and the
 * field still gets a fallback, so no branch needs an early return. Checks that span options,
 * --every against --interval and the required --out, run after the loop and only when nothing has
 * failed yet.
 */
#include "cli/RecordArguments.h"

#include <chrono>

#include "cli/ArgReader.h"

namespace kelvara::cli {

std::string RecordUsage() {
    // BoardOptionsUsage() supplies the board options' text, the same text serve's usage appends.
    return "Usage: kelvara-cli record --out FILE.ztxt [--duration S] [--every N | --interval S] [--period P]\n"
           "                          [--module ID] [board options]\n"
           "Writes every telemetry line of the board as a row of a *.ztxt telemetry log (tab-separated,\n"
           "the header and columns of the console's log), each row at once; the file is saved to the\n"
           "disk at least once a second, so a crash loses at most the last second. FILE.json beside it\n"
           "says what the rows do not: the start's date and time, the board's serial number, shunts and\n"
           "sensor factors, the module, the software, the telemetry period and the bench's settings.\n\n"
           "  --out FILE      the file to write (an existing one is kept as FILE.bak)\n"
           "  --duration S    stop after S seconds (default: until Ctrl+C)\n"
           "  --every N       write every N-th line only\n"
           "  --interval S    write one line per S seconds\n"
           "  --period P      the board's telemetry period in units of 10 ms, 1..255 (default 10,\n"
           "                  ten lines a second; 1 is the board's fastest, a hundred); set back to 10\n"
           "                  at the end\n"
           "  --module ID     the module under test, for FILE.json\n"
           "  --max-gap S     a stretch of more than S seconds without telemetry is a gap (default 1, or\n"
           "                  five periods when longer): each is said on stderr and in the diagnostic log\n"
           "                  and listed in FILE.gaps, and the exit status is 1\n\n" +
           BoardOptionsUsage() +
           "\nPrints the rows written, the duration and the size on stderr while it runs, and at the end\n"
           "one line on stdout: FILE, rows, bytes, seconds, and the board session's lines it covers.\n"
           "Exit codes: 0 finished, 1 no board, the file could not be written or the recording has gaps,\n"
           "2 bad usage.\n";
}

std::optional<RecordArguments> ParseRecordArguments(const std::vector<std::string>& args, std::string* error) {
    RecordArguments r;
    ArgReader reader(args);
    bool every = false, interval = false;
    // When an option is given twice, the later value overwrites the earlier.
    while (!reader.Done() && !reader.Failed()) {
        if (auto v = reader.TakeValue("--out")) {
            r.out = *v;
        } else if (auto v = reader.TakeValue("--duration")) {
            // The lowest value is 0.001 s, so the default 0, meaning until stopped, cannot be
            // given explicitly.
            const auto n = ParseDecimal(*v, 0.001, 1e9);
            if (!n) reader.Fail("--duration needs a positive number of seconds, not '" + *v + "'");
            r.duration = n.value_or(0);
        } else if (auto v = reader.TakeValue("--every")) {
            const auto n = ParseWhole(*v, 1, 1000000);
            if (!n) reader.Fail("--every needs a whole number from 1, not '" + *v + "'");
            // value_or keeps the cast defined after a failure; the loop stops before the value is
            // used.
            r.selection = measure::RowSelection::Nth(static_cast<std::uint32_t>(n.value_or(1)));
            every = true;
        } else if (auto v = reader.TakeValue("--interval")) {
            const auto n = ParseDecimal(*v, 0.01, 1e6);
            if (!n) reader.Fail("--interval needs at least 0.01 seconds, not '" + *v + "'");
            // Seconds become whole milliseconds, cut toward zero: 0.0155 gives 15 ms, and the
            // minimum 0.01 gives 10 ms.
            r.selection = measure::RowSelection::Interval(std::chrono::milliseconds(static_cast<long long>(n.value_or(1) * 1000)));
            interval = true;
        } else if (auto v = reader.TakeValue("--max-gap")) {
            const auto n = ParseDecimal(*v, 0.1, 3600);
            if (!n) reader.Fail("--max-gap needs seconds from 0.1 to 3600, not '" + *v + "'");
            // Left empty when not given, so the caller picks the default limit from the period.
            r.maxGapSeconds = n;
        } else if (auto v = reader.TakeValue("--module")) {
            if (v->empty()) reader.Fail("--module must name the module");
            r.moduleId = *v;
        } else if (auto v = reader.TakeValue("--period")) {
            const auto n = ParseWhole(*v, 1, 255);
            if (!n) reader.Fail("--period needs a whole number from 1 to 255, not '" + *v + "'");
            // The period is in units of 10 ms, so --period 5 asks for a line every 50 ms.
            r.period = static_cast<int>(n.value_or(kSessionPeriod));
        } else if (!reader.Failed() && !TakeBoardOption(reader, r.board) && !reader.Failed()) {
            reader.Fail("unknown option '" + reader.Current() + "'");
        }
    }
    // Both options together are refused even when each value is valid on its own.
    if (!reader.Failed() && every && interval) reader.Fail("--every and --interval exclude each other");
    if (!reader.Failed() && r.out.empty()) reader.Fail("--out FILE is required");
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return r;
}

}  // namespace kelvara::cli
