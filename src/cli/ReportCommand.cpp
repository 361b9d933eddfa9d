// kelvara-cli report: the PDF report of a result folder.
#include <cstdio>

#include "cli/CliCommand.h"
#include "cli/ReportArguments.h"
#include "report/ReportWriter.h"

namespace kelvara::cli {
namespace {

// Prints the message under the command's prefix and returns the code, so each failure path stays
// one return statement.
int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "kelvara-cli report: %s\n", message.c_str());
    return code;
}

int RunReportCommand(const std::vector<std::string>& args) {
    std::string error;
    const auto a = ParseReportArguments(args, &error);
    if (!a) return Fail(error + "; see 'kelvara-cli report --help'.", kExitUsage);
    const report::ReportWriting writing = report::WriteRunReport(a->folder, a->out);
    // A folder that is not a result folder is a usage error (exit 2); a failed write is exit 1, as
    // the usage text gives.
    switch (writing.result) {
    case report::ReportWriting::Result::NotARunFolder:
        return Fail(writing.error, kExitUsage);
    case report::ReportWriting::Result::WriteFailed:
        return Fail("no report written: " + writing.error, kExitFailure);
    case report::ReportWriting::Result::Written:
        break;
    }
    std::printf("report: %s (%d pages)\n", writing.path.c_str(), writing.pages);
    // Set only when a file was already at the target path and was moved aside.
    if (!writing.backup.empty()) std::printf("the earlier file is kept as %s\n", writing.backup.c_str());
    return kExitOk;
}

const CommandRegistrar registrar({"report", "the PDF report of a result folder (no board needed)", ReportUsage(),
                                  RunReportCommand});

}  // namespace
}  // namespace kelvara::cli
