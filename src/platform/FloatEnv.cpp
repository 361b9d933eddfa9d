/*
 * Sets and reads back the calling thread's floating-point state: traps off where glibc allows it,
 * round to nearest, and on x86 the x87 control word and the SSE exception masks.
 */
#include "platform/FloatEnv.h"

#include <cfenv>

#if defined(__i386__) || defined(__x86_64__)
#define KELVARA_X86 1
#include <xmmintrin.h>
#endif

namespace kelvara {
namespace {

int TrappingExceptions() {
#if defined(__GLIBC__)
    const int enabled = fegetexcept();
    // fegetexcept reports failure as -1, which is read as no traps.
    return enabled < 0 ? 0 : enabled;
#else
    return 0;  // without glibc's extension traps are never switched on by this program
#endif
}

}  // namespace

void SetupFloatEnvironment() {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(KELVARA_X86)
    const std::uint16_t cw = kConsoleX87ControlWord;
    __asm__ volatile("fldcw %0" : : "m"(cw));
    // OR-ing only adds the mask bits and keeps MXCSR's other fields, including its rounding mode.
    _mm_setcsr(_mm_getcsr() | kMxcsrExceptionMasks);
#endif
}

FloatEnvironment ReadFloatEnvironment() {
    FloatEnvironment env;
    env.trappingExceptions = TrappingExceptions();
    env.rounding = std::fegetround();
#if defined(KELVARA_X86)
    std::uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    env.hasX87 = true;
    env.x87ControlWord = cw;
    env.hasMxcsr = true;
    env.mxcsr = _mm_getcsr();
#endif
    return env;
}

}  // namespace kelvara
