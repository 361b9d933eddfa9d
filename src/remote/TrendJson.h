#pragma once
// `/api/v1/trend?seconds=N`: the last N seconds of the trend history in at most `columns`
// columns, each channel as its low and high over the column (equal for a single line; null where
// the channel had no value). Times are seconds relative to `now` (so 0 is the newest line and the
// oldest column is near -N), which a page can plot without knowing when the bench started.
#include <cstddef>

#include <nlohmann/json_fwd.hpp>

#include "measure/TrendHistory.h"

namespace kelvara::remote {

inline constexpr int kTrendMaxSeconds = 3600;
inline constexpr std::size_t kTrendColumns = 600;

nlohmann::json TrendJson(const measure::TrendHistory& history, double now, int seconds,
                         std::size_t columns = kTrendColumns);

}  // namespace kelvara::remote
