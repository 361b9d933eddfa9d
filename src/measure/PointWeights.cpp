#include "measure/PointWeights.h"

namespace kelvara::measure {

std::vector<double> PointWeights(const SweepRun& run) { return std::vector<double>(run.points.size(), 1.0); }

std::vector<double> PointSeconds(const SweepRun& run) {
    std::vector<double> seconds;
    seconds.reserve(run.points.size());
    double elapsed = 0;
    for (const SweepPoint& p : run.points) {
        elapsed += p.waitSeconds;
        seconds.push_back(elapsed);
    }
    return seconds;
}

}  // namespace kelvara::measure
