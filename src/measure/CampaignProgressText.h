#pragma once
// The one-line account of a running campaign that the window's progress line and kelvara-cli's
// progress show: "step 2 of 3 (HOT 90 C, COLD 20 C): sweeping point 4 of 10, 2 s | elapsed 1:23,
// about 4:10 left". Pure.
#include <string>

#include "measure/CampaignEngine.h"

namespace kelvara::measure {

// "0:07", "12:30", "1:02:03"; whole seconds, negative shown as 0.
std::string DurationText(double seconds);

std::string CampaignProgressText(const CampaignProgress& progress);

}  // namespace kelvara::measure
