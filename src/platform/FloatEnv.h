#pragma once
// The console's floating-point environment: every exception masked (a division by zero gives an
// infinity or NaN that the readouts print, never a trap), round to nearest, and on x86 the x87
// control word 0x133F (64-bit precision) and the SSE exception masks in MXCSR as well.
// Set once by the main thread at start-up; threads started afterwards inherit it.
#include <cstdint>

namespace kelvara {

inline constexpr std::uint16_t kConsoleX87ControlWord = 0x133F;
inline constexpr std::uint32_t kMxcsrExceptionMasks = 0x1F80;

void SetupFloatEnvironment();

struct FloatEnvironment {
    int trappingExceptions = 0;  // FE_* flags whose trap is enabled (0 after setup)
    int rounding = 0;            // fegetround()
    bool hasX87 = false;
    std::uint16_t x87ControlWord = 0;
    bool hasMxcsr = false;
    std::uint32_t mxcsr = 0;
};

// The calling thread's current settings, for checks and diagnostics.
FloatEnvironment ReadFloatEnvironment();

}  // namespace kelvara
