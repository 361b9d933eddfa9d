/*
 * Turns the history command's arguments into HistoryArguments. Flags and valued options are taken
 * in a loop through ArgReader until the list ends or the first failure. The two dates are checked
 * as real calendar dates and against each other, and the first error becomes the message returned
 * with nullopt. HistoryUsage holds the matching help text.
 */
#include "cli/HistoryArguments.h"

#include <chrono>

#include "cli/ArgReader.h"

namespace kelvara::cli {

// Checks the shape first (ten characters, dashes at positions 4 and 7), then that each part is
// within range. Finally chrono rejects days the month lacks: 2023-02-29 fails, while 2024-02-29
// passes.
bool IsIsoDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    const auto y = ParseWhole(text.substr(0, 4), 1, 9999), m = ParseWhole(text.substr(5, 2), 1, 12),
               d = ParseWhole(text.substr(8, 2), 1, 31);
    if (!y || !m || !d) return false;
    return std::chrono::year_month_day(std::chrono::year(static_cast<int>(*y)), std::chrono::month(static_cast<unsigned>(*m)),
                                       std::chrono::day(static_cast<unsigned>(*d)))
        .ok();
}

std::optional<HistoryArguments> ParseHistoryArguments(const std::vector<std::string>& args, std::string* error) {
    HistoryArguments a;
    ArgReader reader(args);
    // Each pass takes one argument. The loop ends at the end of the list or at the first failure.
    while (!reader.Done() && !reader.Failed()) {
        if (reader.TakeFlag("--json")) {
            a.json = true;
        } else if (reader.TakeFlag("--rebuild")) {
            a.rebuild = true;
        } else if (auto module = reader.TakeValue("--module")) {
            a.filter.moduleId = *module;
        } else if (auto folder = reader.TakeValue("--add")) {
            a.add.push_back(*folder);
        } else if (auto since = reader.TakeValue("--since")) {
            if (!IsIsoDate(*since)) reader.Fail("--since takes a date YYYY-MM-DD, not '" + *since + "'");
            // The date is stored even when the check failed, because that failure discards the
            // whole result below.
            a.filter.sinceDate = *since;
        } else if (auto until = reader.TakeValue("--until")) {
            if (!IsIsoDate(*until)) reader.Fail("--until takes a date YYYY-MM-DD, not '" + *until + "'");
            a.filter.untilDate = *until;
        } else if (!reader.Failed()) {
            reader.Fail("unknown argument '" + reader.Current() + "'");
        }
    }
    // Fixed-width YYYY-MM-DD strings compare in date order, so a plain string comparison is
    // enough. Equal dates are allowed.
    if (!reader.Failed() && !a.filter.sinceDate.empty() && !a.filter.untilDate.empty() &&
        a.filter.untilDate < a.filter.sinceDate)
        reader.Fail("--until " + a.filter.untilDate + " is before --since " + a.filter.sinceDate);
    // `error` is written only here, on failure.
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return a;
}

std::string HistoryUsage() {
    return "Usage: kelvara-cli history [--module ID] [--since YYYY-MM-DD] [--until YYYY-MM-DD] [--json]\n"
           "                           [--rebuild] [--add DIR]...\n"
           "Lists the runs Kelvara wrote (kelvara-cli sweep and campaign, serve's runs, the window's session\n"
           "folders), newest first, from the module history: an index of the result folders kept in\n"
           "$XDG_DATA_HOME/kelvara/history.sqlite. The folders stay the truth: each listing reads the known\n"
           "folders again, a folder gone from disk drops out, one that does not read is listed as unreadable.\n\n"
           "  --module ID       only the runs of this module (its id as given to sweep or campaign)\n"
           "  --since DATE      only the runs started on DATE (UTC) or later\n"
           "  --until DATE      only the runs started on DATE (UTC) or earlier\n"
           "  --json            one JSON object {\"runs\": [...]} instead of the table; absent figures null\n"
           "  --rebuild         forgets the index and reads every known folder anew\n"
           "  --add DIR         puts a result folder in the index (one written elsewhere, or moved)\n\n"
           "Figures (R, S, K, ZT, Pmax with their standard uncertainties) are those of the run's step\n"
           "with the largest dT. docs/CAMPAIGNS.md describes the history.\n"
           "Exit codes: 0 done, 1 the index or a folder given to --add could not be used, 2 bad usage.\n";
}

}  // namespace kelvara::cli
