/*
 * Turns the campaign subcommand's arguments into CampaignArguments or an error message. Each pass
 * offers the current argument first to the board and analysis option readers, then to the
 * campaign's own flags. An argument none of them takes is the single plan path. Anything starting
 * with '-', other than '-' alone, is refused as an unknown option. The first error ends the loop;
 * the plan and --out are checked for only when nothing failed before.
 */
#include "cli/CampaignArguments.h"

namespace kelvara::cli {

std::optional<CampaignArguments> ParseCampaignArguments(const std::vector<std::string>& args, std::string* error) {
    CampaignArguments a;
    ArgReader reader(args);
    // Stops at the first failure; the reader keeps only the first message.
    while (!reader.Done() && !reader.Failed()) {
        // Either reader returning true also covers a failed option, which the loop condition then
        // ends on.
        if (TakeBoardOption(reader, a.board) || TakeAnalysisOption(reader, a.analysis)) continue;
        if (reader.TakeFlag("--leave-at-last-step")) {
            a.leaveAtLastStep = true;
        } else if (reader.TakeFlag("--json")) {
            a.json = true;
        } else if (auto v = reader.TakeValue("--out")) {
            if (v->empty()) reader.Fail("--out must name a folder");
            a.outDir = *v;
        } else if (reader.Failed()) {
            break;
        } else if (reader.Current().rfind("-", 0) == 0 && reader.Current() != "-") {
            reader.Fail("unknown option '" + reader.Current() + "'");
        } else if (!a.planPath.empty()) {
            // A second positional argument is refused rather than replacing the first.
            reader.Fail("one plan at a time: '" + a.planPath + "' and '" + reader.Current() + "' given");
        } else {
            // Skip is needed because no Take... call consumed this argument.
            a.planPath = reader.Current();
            reader.Skip();
        }
    }
    // These run only when parsing went through, so each message reported is the first problem met.
    if (!reader.Failed() && a.planPath.empty()) reader.Fail("no plan given (a JSON file; 'kelvara-cli plan --example' prints one)");
    if (!reader.Failed() && a.outDir.empty()) reader.Fail("--out is required");
    if (reader.Failed()) {
        *error = reader.Error();
        return std::nullopt;
    }
    return a;
}

std::string CampaignUsage() {
    // The help text ends with the shared analysis and board option sections and the exit codes.
    return "Usage: kelvara-cli campaign PLAN.json --out DIR [--leave-at-last-step] [--json] [--couples N] [--module ID]\n"
           "                            [--u-temp K] [--u-heat %] [--u-volt %] [--u-curr %] [board options]\n"
           "Runs a campaign unattended: for each step of the plan it sends the HOT and COLD setpoints, starts\n"
           "the regulators that stand, waits until both sides are within the plan's tolerance and dT is\n"
           "steady for the stabilisation time, then runs one volt-ampere sweep and analyses it. At the end,\n"
           "and whenever it stops (Ctrl+C, an error, the board gone for more than a minute), the load is\n"
           "switched off and the setpoints and regulators are put back as they were.\n"
           "Writes DIR/results.csv (one row per step), DIR/points.csv (every point of every step),\n"
           "DIR/plan.json (the plan it ran) and DIR/run.json (what the figures rest on); each row is\n"
           "written as soon as it exists. At the end DIR/module.csv holds R, S and K against the\n"
           "steps' mean temperature and ZT at each. A plan that does\n"
           "not fit the board's setpoint limits is refused before anything is sent.\n"
           "'kelvara-cli plan --example' prints a plan with every field; docs/CAMPAIGNS.md explains them.\n\n"
           "  --out DIR              folder for the files (created; files of those names already there\n"
           "                         are kept as backups: results.bak, results.1.bak, ...)\n"
           "  --leave-at-last-step   keep the last step's setpoints and regulators at the end (the load\n"
           "                         still goes off)\n"
           "  --json                 print each step's figures as one JSON object on a line of its own:\n"
           "                         results.csv's columns as keys, numbers as numbers, a figure that\n"
           "                         could not be computed as null\n\n" +
           AnalysisOptionsUsage() + "\n" + BoardOptionsUsage() +
           "\nExit codes: 0 every step done and the bench put back, 1 the connection or the measurement\n"
           "failed, the bench could not be put back, or Ctrl+C, 2 bad usage or a plan refused.\n";
}

}  // namespace kelvara::cli
