#include "ui/AtSetpoint.h"

#include <cmath>

namespace kelvara::ui {

void AtSetpointRule::Add(double seconds, bool running, float temperatureC, float setpointC) {
    // A NaN temperature or setpoint fails the comparison and breaks the stretch, as it should.
    const bool inBand = running && std::fabs(double(temperatureC) - double(setpointC)) <= kAtSetpointToleranceK;
    if (!inBand || setpointC != setpointC_ || !within_) {
        within_ = inBand;
        withinSince_ = seconds;
    }
    setpointC_ = setpointC;
    atSetpoint_ = within_ && seconds - withinSince_ >= kAtSetpointHoldS;
}

}  // namespace kelvara::ui
