#pragma once
// UTC wall-clock times as the remote fronts write them: ISO 8601 with milliseconds and a "Z"
// ("2026-12-17T15:12:48.123Z"), so a reader in another time zone needs no guess.
#include <chrono>
#include <string>

namespace kelvara::remote {

std::string IsoUtc(std::chrono::system_clock::time_point time);

}  // namespace kelvara::remote
