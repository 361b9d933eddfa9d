/*
 * Checks the one-line progress text for each campaign phase, and DurationText. The zero-based step
 * and point are shown from 1, as step 2 of 3 and point 4 of 10. Temperatures show one decimal, the
 * dT rate three decimals with a sign, and elapsed and remaining times in minutes:seconds, with
 * hours added from one hour up. Parts whose values are empty are left out.
 */
#include "measure/CampaignProgressText.h"

#include <gtest/gtest.h>

namespace kelvara::measure {
namespace {

// Elapsed 83.9 s shows as 1:23, so seconds are cut off rather than rounded; 250 s shows as 4:10
// and 3725 s as 1:02:05.
TEST(CampaignProgressText, SaysStepPhaseRateAndTime) {
    CampaignProgress p;
    p.step = 1;
    p.steps = 3;
    p.hotSetC = 90;
    p.coldSetC = 20;
    p.tHot = 84.26;
    p.tCold = 20.04;
    p.points = 10;
    p.elapsedSeconds = 83.9;

    struct Case {
        CampaignPhase phase;
        int point;
        long long secondsLeft;
        std::optional<double> rate;
        std::optional<double> left;
        const char* text;
    };
    const Case cases[] = {
        {CampaignPhase::Reaching, 0, 0, std::nullopt, std::nullopt,
         "step 2 of 3 (HOT 90 C, COLD 20 C): reaching setpoint, THot 84.3 C, TCold 20.0 C | elapsed 1:23"},
        {CampaignPhase::Settling, 0, 0, -0.0464, 250.0,
         "step 2 of 3 (HOT 90 C, COLD 20 C): settling, dT -0.046 K/min | elapsed 1:23, about 4:10 left"},
        {CampaignPhase::Settling, 0, 0, std::nullopt, 250.0,
         "step 2 of 3 (HOT 90 C, COLD 20 C): settling | elapsed 1:23, about 4:10 left"},
        {CampaignPhase::Sweeping, 3, 2, std::nullopt, 3725.0,
         "step 2 of 3 (HOT 90 C, COLD 20 C): sweeping point 4 of 10, 2 s | elapsed 1:23, about 1:02:05 left"},
        {CampaignPhase::Sweeping, 9, 0, 0.12, 0.0,
         "step 2 of 3 (HOT 90 C, COLD 20 C): sweeping point 10 of 10, 0 s, dT +0.120 K/min | elapsed 1:23, about 0:00 left"},
        {CampaignPhase::LinkLost, 0, 0, std::nullopt, std::nullopt,
         "step 2 of 3 (HOT 90 C, COLD 20 C): link lost, waiting for the board | elapsed 1:23"},
    };
    for (const Case& c : cases) {
        p.phase = c.phase;
        p.point = c.point;
        p.pointSecondsLeft = c.secondsLeft;
        p.dTRate = c.rate;
        p.secondsLeft = c.left;
        // The same progress is reused, with only the phase, point, seconds and rate fields changed
        // for each case.
        EXPECT_EQ(CampaignProgressText(p), c.text);
    }
    // Negative durations show as 0:00, and 59.99 s is cut to 0:59 rather than rounded up to 1:00.
    EXPECT_EQ(DurationText(-5), "0:00");
    EXPECT_EQ(DurationText(59.99), "0:59");
}

}  // namespace
}  // namespace kelvara::measure
