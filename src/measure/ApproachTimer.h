#pragma once
// The thermal time constant of a block, measured while it approaches a new setpoint: a first-order
// approach closes all but 1/e of its distance in one time constant. Fed the block's readings from
// the moment the setpoint was sent. Pure.
#include <optional>

namespace kelvara::measure {

// A distance below this tells nothing against sensor noise and the regulator's overshoot.
inline constexpr double kMinApproachK = 2.0;

class ApproachTimer {
public:
    void Add(double seconds, double celsius, double targetC);
    // Once the distance has fallen to 1/e of the first one; none for a step smaller than
    // kMinApproachK or one not yet far enough on.
    std::optional<double> Tau() const { return tau_; }

private:
    bool started_ = false;
    double startSeconds_ = 0, startDistance_ = 0;
    std::optional<double> tau_;
};

}  // namespace kelvara::measure
