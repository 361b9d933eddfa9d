#pragma once
// Below this current (A, either sign) a power or an efficiency is the quotient of noise: whatever
// shows figures (the window's readouts, its trends) shows none that rests on a smaller current.
// 1 mA is ten counts of the board's low range and far under any working point of a module.
namespace kelvara::measure {

inline constexpr float kPowerCurrentThresholdA = 0.001f;

}  // namespace kelvara::measure
