#pragma once
// The operator's part of the README, for the window's Help: its sections about using the bench
// (not installing or building it), without the pictures, which live beside the README and not in
// the program. Pure.
#include <string>
#include <string_view>

namespace kelvara::ui {

// The "## " sections whose titles are not about installing, building or the code, each with its
// subsections, in the README's order; "" when there is none.
std::string OperatorGuide(std::string_view readme);

}  // namespace kelvara::ui
