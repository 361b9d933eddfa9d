/*
 * Extracts the window from now - seconds to now out of the trend history into at most `columns`
 * columns. Each channel's low and high arrays are then laid out parallel to the time array, index
 * for index.
 */
#include "remote/TrendJson.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kelvara::remote {
namespace {

// Four decimals carry every channel's resolution and keep the float's noise digits out.
nlohmann::json Value(float v) {
    if (!std::isfinite(v)) return nullptr;
    return std::round(double(v) * 1e4) / 1e4;
}

}  // namespace

nlohmann::json TrendJson(const measure::TrendHistory& history, double now, int seconds, std::size_t columns) {
    measure::TrendColumns view;
    // An empty history or zero columns leaves the view empty. The answer then has an empty time
    // array and every channel with empty low and high arrays, with seconds still reported.
    if (!history.Empty() && columns > 0) history.Extract(now - seconds, now, columns, view);

    nlohmann::json times = nlohmann::json::array();
    // Times relative to now are rounded to the millisecond: a column at now - 12.34567 gives
    // -12.346.
    for (double t : view.time) times.push_back(std::round((t - now) * 1000) / 1000);

    nlohmann::json channels = nlohmann::json::object();
    // Every channel is listed, whether or not it had values in the window.
    for (std::size_t c = 0; c < measure::kTrendChannels; ++c) {
        nlohmann::json low = nlohmann::json::array(), high = nlohmann::json::array();
        for (std::size_t i = 0; i < view.Size(); ++i) {
            low.push_back(Value(view.low[c][i]));
            high.push_back(Value(view.high[c][i]));
        }
        channels[measure::TrendChannelName(static_cast<measure::TrendChannel>(c))] = {
            {"low", std::move(low)}, {"high", std::move(high)}};
    }
    return {{"seconds", seconds}, {"time", std::move(times)}, {"channels", std::move(channels)}};
}

}  // namespace kelvara::remote
