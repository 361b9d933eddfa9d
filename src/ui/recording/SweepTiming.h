#pragma once
// How long one second of the sweep's stabilisation time lasts. The console keeps a real second;
// tests shorten it so that a sweep of ten steps runs in a moment.
#include <chrono>

namespace kelvara::recording {

std::chrono::milliseconds SweepSecond();
void SetSweepSecond(std::chrono::milliseconds second);

}  // namespace kelvara::recording
