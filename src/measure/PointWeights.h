#pragma once
// How much each point of a run counts in a fit of a reading it averages. A point that averages n
// telemetry lines is known to the lines' variance over n. One instrument reads every point, so
// that variance is pooled over all the run's lines: a score of lines per point would make each
// weight, and the fit's covariance, as uncertain as the SD of a score of readings. Points without
// a spread (a single line each) all count the same, and the fit's own scatter gives the variance.
//
// The lines may not be independent (a slow noise shared by a point's lines, a converter that
// repeats itself): then the points scatter about the fit more than the lines say. So the fit's
// covariance is the lines' one, scaled up by the observed scatter when that is larger (the ratio of
// the residual variance to the expected, when above 1), never down. Pure.
#include <vector>

#include "measure/SweepRun.h"
#include "measure/WeightedFit.h"

namespace kelvara::measure {

struct PointWeighting {
    // One per point: its count of lines, so that the fit is exactly the same for a run read back
    // from its files (the counts are kept whole; a pooled variance would come back rounded).
    std::vector<double> weights;
    double variancePerWeight = 1;  // the pooled variance of one line
    bool fromLines = false;        // else all 1, and the variance comes from the fit's scatter
};

// counts[i] lines with sample SD sds[i] at point i. Unit weights when some point has fewer than
// two lines or a spread that is not a positive finite number.
PointWeighting LineWeights(const std::vector<int>& counts, const std::vector<double>& sds);

// The covariance of a fit made with `weighting`.
std::vector<std::vector<double>> FitCovariance(const WeightedFit& fit, const PointWeighting& weighting);

// Seconds from the start of the run to each point: the waits, one after the other.
std::vector<double> PointSeconds(const SweepRun& run);

}  // namespace kelvara::measure
