#pragma once
// `kelvara-cli report`'s command line. Pure.
#include <optional>
#include <string>
#include <vector>

namespace kelvara::cli {

struct ReportArguments {
    std::string folder;
    std::string out;   // empty: DIR/report.pdf
};

// nullopt with the reason in `error` on bad usage.
std::optional<ReportArguments> ParseReportArguments(const std::vector<std::string>& args, std::string* error);

std::string ReportUsage();

}  // namespace kelvara::cli
