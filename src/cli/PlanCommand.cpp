// kelvara-cli plan: campaign plans without a board: an example with every field, or a check of one.
#include <cstdio>

#include "cli/CliCommand.h"
#include "measure/CampaignPlan.h"

namespace kelvara::cli {
namespace {

std::string PlanUsage() {
    return "Usage: kelvara-cli plan --example\n"
           "       kelvara-cli plan --check PLAN.json\n"
           "Campaign plans for 'kelvara-cli campaign', without a board.\n\n"
           "  --example         prints a plan with every field (three HOT setpoints) on standard output\n"
           "  --check FILE      reads a plan and says what is wrong with it, naming the step and the field,\n"
           "                    with the checks a campaign makes before it sends anything (HOT not below\n"
           "                    COLD, two points or more); the board's setpoint limits are checked only\n"
           "                    when a campaign starts, as no board is asked here\n\n"
           "docs/CAMPAIGNS.md explains every field.\n"
           "Exit codes: 0 done (the plan reads), 2 bad usage or a plan refused.\n";
}

// Only two exact shapes are accepted: "--example" alone, or "--check" followed by one file; extra
// arguments or another order fall through to the usage error.
int RunPlan(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "--example") {
        // fputs adds no newline, so the JSON goes out exactly as PlanToJson returns it.
        std::fputs(measure::PlanToJson(measure::ExamplePlan()).c_str(), stdout);
        return kExitOk;
    }
    if (args.size() == 2 && args[0] == "--check") {
        const measure::PlanReading reading = measure::ReadPlanFile(args[1]);
        // No plan means the file could not be read or parsed; the reason comes back in error, and
        // this counts as a refused plan with exit 2.
        if (!reading.plan) {
            std::fprintf(stderr, "kelvara-cli plan: refused: %s\n", reading.error.c_str());
            return kExitUsage;
        }
        // Every problem found is listed, one per line, not only the first, so one run shows all
        // that must change.
        if (const auto problems = measure::CheckPlanWithoutBoard(*reading.plan); !problems.empty()) {
            std::fprintf(stderr, "kelvara-cli plan: refused: %s:\n", args[1].c_str());
            for (const std::string& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
            return kExitUsage;
        }
        // steps.size() counts the steps; points is the number of points each step takes.
        std::printf("%s: a plan of %zu steps, %d points each\n", args[1].c_str(), reading.plan->steps.size(),
                    reading.plan->points);
        // Printed even on success, because the board's limits can only be checked once a campaign
        // has a board.
        std::printf("not checked: the board's setpoint limits (no board asked; a campaign checks them before it starts)\n");
        return kExitOk;
    }
    std::fprintf(stderr, "kelvara-cli plan: give --example or --check FILE; see 'kelvara-cli plan --help'.\n");
    return kExitUsage;
}

const CommandRegistrar registrar({"plan", "an example campaign plan, or a check of one", PlanUsage(), RunPlan});

}  // namespace
}  // namespace kelvara::cli
