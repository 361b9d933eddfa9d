#include "platform/FloatEnv.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <thread>

namespace {

using kelvara::FloatEnvironment;
using kelvara::ReadFloatEnvironment;
using kelvara::SetupFloatEnvironment;

// The environment is per thread: each check runs on a fresh thread so the test runner's own
// settings stay as they were.
template <typename F>
void OnFreshThread(F&& check) {
    std::thread t(std::forward<F>(check));
    t.join();
}

TEST(FloatEnv, MasksEveryExceptionAndRoundsToNearest) {
    OnFreshThread([] {
#if defined(__GLIBC__)
        feenableexcept(FE_DIVBYZERO | FE_INVALID);  // as if a library had switched traps on
#endif
        std::fesetround(FE_UPWARD);
        SetupFloatEnvironment();
        const FloatEnvironment env = ReadFloatEnvironment();
        EXPECT_EQ(env.trappingExceptions, 0);
        EXPECT_EQ(env.rounding, FE_TONEAREST);
        if (env.hasX87) {
            // Bit 6 is reserved and reads back as set on current processors.
            EXPECT_EQ(env.x87ControlWord & ~0x0040u, kelvara::kConsoleX87ControlWord);
        }
        if (env.hasMxcsr) {
            EXPECT_EQ(env.mxcsr & kelvara::kMxcsrExceptionMasks, kelvara::kMxcsrExceptionMasks);
            EXPECT_EQ(env.mxcsr & 0x6000u, 0u) << "MXCSR rounding must be to nearest";
        }
    });
}

TEST(FloatEnv, DivisionByZeroGivesInfinityAndNanWithoutATrap) {
    OnFreshThread([] {
#if defined(__GLIBC__)
        feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
#endif
        SetupFloatEnvironment();
        volatile double zero = 0.0;
        volatile float big = 3e38f;
        EXPECT_TRUE(std::isinf(1.0 / zero));
        EXPECT_TRUE(std::isnan(zero / zero));
        const float product = big * big;
        EXPECT_TRUE(std::isinf(product));
        // x87 arithmetic too, where there is one
        volatile long double lzero = 0.0L;
        EXPECT_TRUE(std::isinf(1.0L / lzero));
    });
}

TEST(FloatEnv, ThreadsStartedAfterwardsInheritIt) {
    OnFreshThread([] {
        std::fesetround(FE_DOWNWARD);
        SetupFloatEnvironment();
        const FloatEnvironment parent = ReadFloatEnvironment();
        FloatEnvironment child;
        std::thread([&] { child = ReadFloatEnvironment(); }).join();
        EXPECT_EQ(child.trappingExceptions, 0);
        EXPECT_EQ(child.rounding, FE_TONEAREST);
        EXPECT_EQ(child.x87ControlWord, parent.x87ControlWord);
        EXPECT_EQ(child.mxcsr & 0xFF80u, parent.mxcsr & 0xFF80u);  // masks and rounding, not the sticky flags
    });
}

}  // namespace
