/*
 * Averages a point's telemetry lines into one SweepPoint. Of works out the mean and sample
 * standard deviation of any one reading. AverageLines applies Of to each averaged field, fills the
 * point's spread, and fits the rate of change of dT over the lines' times.
 */
#include "measure/PointAverage.h"

#include <cmath>

#include "measure/RateFit.h"

namespace kelvara::measure {
namespace {

struct Moments {
    double mean = 0, sd = NAN;
};

// Two passes: the readings of one point differ in their last digits only, where one pass loses
// precision.
template <typename Read>
Moments Of(const std::vector<TimedLine>& lines, Read read) {
    // sd stays NaN for a single line, because one reading has no spread.
    Moments m;
    for (const TimedLine& line : lines) m.mean += read(line.values);
    // Dividing by lines.size() needs at least one line; AverageLines returns early on an empty
    // list.
    m.mean /= static_cast<double>(lines.size());
    if (lines.size() < 2) return m;
    double squares = 0;
    for (const TimedLine& line : lines) {
        const double d = read(line.values) - m.mean;
        squares += d * d;
    }
    m.sd = std::sqrt(squares / static_cast<double>(lines.size() - 1));
    return m;
}

}  // namespace

void AverageLines(const std::vector<TimedLine>& lines, SweepPoint& point) {
    if (lines.empty()) return;
    // Fields that are not averaged keep the newest line's values.
    TelemetrySnapshot values = lines.back().values;
    struct Field {
        float TelemetrySnapshot::*reading;
        double PointSpread::*spread;
    };
    static constexpr Field kFields[] = {
        {&TelemetrySnapshot::THot, &PointSpread::THot},   {&TelemetrySnapshot::TCold, &PointSpread::TCold},
        {&TelemetrySnapshot::QHot, &PointSpread::QHot},   {&TelemetrySnapshot::QCold, &PointSpread::QCold},
        {&TelemetrySnapshot::UGen, &PointSpread::UGen},   {&TelemetrySnapshot::IGen, &PointSpread::IGen},
        {&TelemetrySnapshot::ULoad, &PointSpread::ULoad}, {&TelemetrySnapshot::ILoad, &PointSpread::ILoad},
    };
    for (const Field& f : kFields) {
        const Moments m = Of(lines, [&](const TelemetrySnapshot& s) { return static_cast<double>(s.*f.reading); });
        values.*f.reading = static_cast<float>(m.mean);
        point.spread.*f.spread = m.sd;
    }
    // dT's spread comes from each line's own THot - TCold, so noise shared by the two sensors
    // cancels instead of adding up as it would from the two separate SDs.
    point.spread.dT = Of(lines, [](const TelemetrySnapshot& s) { return static_cast<double>(s.THot) - s.TCold; }).sd;
    point.values = values;
    point.samples = static_cast<int>(lines.size());
    RateFit dT;
    for (const TimedLine& line : lines) dT.Add(line.seconds, static_cast<double>(line.values.THot) - line.values.TCold);
    // Rate is per second, so it is multiplied by 60. It is NaN while the lines do not cover two
    // distinct times.
    point.dTRatePerMin = dT.Rate() ? *dT.Rate() * 60 : NAN;
}

}  // namespace kelvara::measure
