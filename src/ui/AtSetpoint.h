#pragma once
// "At setpoint" for one regulated side: the regulator runs and the temperature has stayed within
// kAtSetpointToleranceK of the setpoint for the last kAtSetpointHoldS seconds without a break. A
// temperature passing through the band on its way elsewhere is not at the setpoint; a new setpoint
// starts the hold afresh. Pure: fed with the side's telemetry, tested without a window.
namespace kelvara::ui {

inline constexpr double kAtSetpointToleranceK = 0.5;
inline constexpr double kAtSetpointHoldS = 10.0;

class AtSetpointRule {
public:
    // One telemetry line of the side: time in seconds (any monotonic origin), whether its regulator
    // runs, its temperature and its setpoint (°C).
    void Add(double seconds, bool running, float temperatureC, float setpointC);
    // As of the last line added.
    bool AtSetpoint() const { return atSetpoint_; }
    // Forgets the history (the board went away).
    void Reset() { *this = AtSetpointRule(); }

private:
    bool within_ = false;       // the last line was within the band of its setpoint
    double withinSince_ = 0;    // when the current unbroken stretch within the band began
    float setpointC_ = 0;
    bool atSetpoint_ = false;
};

}  // namespace kelvara::ui
