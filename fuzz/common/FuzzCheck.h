#pragma once
// A broken promise found while fuzzing stops the run, in the fuzzer and in the replay alike.
#include <cstdio>
#include <cstdlib>

#define KELVARA_FUZZ_CHECK(condition)                                                          \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
