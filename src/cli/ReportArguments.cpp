/*
 * Reads report's arguments: one folder given as a bare word anywhere among the options, and an
 * optional --out. A word starting with a dash, other than a lone "-", is an unknown option; a
 * second bare word is refused with both names quoted. A missing folder is checked only after the
 * loop, once nothing else has failed.
 */
#include "cli/ReportArguments.h"

#include "cli/ArgReader.h"

namespace kelvara::cli {

std::optional<ReportArguments> ParseReportArguments(const std::vector<std::string>& args, std::string* error) {
    ReportArguments a;
    ArgReader reader(args);
    while (!reader.Done() && !reader.Failed()) {
        if (auto v = reader.TakeValue("--out")) {
            if (v->empty()) reader.Fail("--out must name a file");
            a.out = *v;
        } else if (reader.Failed()) {
            break;
        } else if (reader.Current().rfind("-", 0) == 0 && reader.Current() != "-") {
            reader.Fail("unknown option '" + reader.Current() + "'");
        } else if (!a.folder.empty()) {
            reader.Fail("one folder at a time: '" + a.folder + "' and '" + reader.Current() + "' given");
        } else {
            a.folder = reader.Current();
            // Current() only looks at the word; Skip moves past it.
            reader.Skip();
        }
    }
    if (!reader.Failed() && a.folder.empty()) reader.Fail("no folder given (a folder written by sweep or campaign)");
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return a;
}

std::string ReportUsage() {
    return "Usage: kelvara-cli report DIR [--out FILE.pdf]\n"
           "Writes the PDF report of a result folder written by 'sweep', 'campaign' or the chart window\n"
           "(results.csv and points.csv, run.json beside them; module.csv and plan.json for a campaign):\n"
           "what the figures rest on (run.json), the results with their expanded uncertainties (k = 2)\n"
           "and flags, each step's I-V and P-I curves with the fitted line, for a campaign the parameters\n"
           "against dT and against Tm with error bars and module.csv, the plan, and every point's wait,\n"
           "dT rate and whether it settled. Needs no board and no display.\n\n"

           "  --out FILE.pdf   where to write it (default DIR/report.pdf); a file already there is kept\n"
           "                   as a backup (report.bak, report.1.bak, ...)\n\n"
           "Exit codes: 0 written, 1 the file could not be written, 2 bad usage or DIR is not a result\n"
           "folder (no results.csv or points.csv: the message names what is missing).\n";
}

}  // namespace kelvara::cli
