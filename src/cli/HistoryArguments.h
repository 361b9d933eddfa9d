#pragma once
// `kelvara-cli history`'s command line. Pure.
#include <optional>
#include <string>
#include <vector>

#include "measure/HistoryIndex.h"

namespace kelvara::cli {

struct HistoryArguments {
    measure::HistoryFilter filter;
    bool json = false;
    bool rebuild = false;
    std::vector<std::string> add;  // folders to put in the index first
};

// nullopt with the reason in `error` on bad usage.
std::optional<HistoryArguments> ParseHistoryArguments(const std::vector<std::string>& args, std::string* error);

// True for a real calendar date written YYYY-MM-DD.
bool IsIsoDate(const std::string& text);

std::string HistoryUsage();

}  // namespace kelvara::cli
