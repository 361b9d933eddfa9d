// The thermal time constant from a block's approach to a new setpoint.
#include "measure/ApproachTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kelvara::measure {
namespace {

// A first-order approach from `from` to `to` with time constant `tau`, sampled every 0.1 s for
// `seconds`.
std::optional<double> Measured(double from, double to, double tau, double seconds) {
    ApproachTimer timer;
    for (int i = 0; i * 0.1 <= seconds + 1e-9; ++i) {
        const double t = i * 0.1;
        timer.Add(100 + t, to + (from - to) * std::exp(-t / tau), to);
    }
    return timer.Tau();
}

TEST(ApproachTimer, TimeToCloseAllBut1OverEOfTheDistance) {
    const struct {
        const char* what;
        double from, to, tau, seconds;
        std::optional<double> expected;
    } cases[] = {
        {"heating 40 K, tau 12 s", 20, 60, 12, 60, 12},
        {"cooling 30 K, tau 3 s", 90, 60, 3, 60, 3},
        {"not yet one time constant on", 20, 60, 12, 11, std::nullopt},
        {"a step too small to tell from noise", 59, 60, 12, 60, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> tau = Measured(c.from, c.to, c.tau, c.seconds);
        ASSERT_EQ(tau.has_value(), c.expected.has_value());
        if (tau) EXPECT_NEAR(*tau, *c.expected, 0.1) << "within one sample";
    }
}

TEST(ApproachTimer, KeepsTheFirstMeasurementAndSkipsUnreadableSamples) {
    ApproachTimer timer;
    timer.Add(0, NAN, 60);
    timer.Add(0, 20, 60);
    timer.Add(5, 45.5, 60);  // 14.5 K to go: below 40 / e
    timer.Add(9, 20, 60);    // a regulator that fell back later does not change it
    ASSERT_TRUE(timer.Tau());
    EXPECT_DOUBLE_EQ(*timer.Tau(), 5);
}

}  // namespace
}  // namespace kelvara::measure
