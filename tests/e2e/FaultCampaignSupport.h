#pragma once
// Small helpers of the reliability tests: what the process holds open, numbers from the
// environment for the by-hand long runs, and whether ThreadSanitizer slows everything down.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kelvara::evidence {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

struct OpenResources {
    int descriptors = 0;
    int threads = 0;
};

inline int CountEntries(const char* directory) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(directory, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// The directory iterator holds one descriptor of its own while it counts; it is left out.
inline OpenResources CountOpenResources() {
    return {CountEntries("/proc/self/fd") - 1, CountEntries("/proc/self/task")};
}

// A positive whole number from the environment, or the fallback.
inline long long EnvNumber(const char* name, long long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return (end != nullptr && *end == '\0' && value > 0) ? value : fallback;
}

inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kelvara::evidence
