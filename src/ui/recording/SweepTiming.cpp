/*
 * Keeps the length of one sweep second in a shared atomic, read and set without a lock.
 */
#include "ui/recording/SweepTiming.h"

#include <atomic>

namespace kelvara::recording {
namespace {
std::atomic<long long> secondMs{1000};
}  // namespace

std::chrono::milliseconds SweepSecond() { return std::chrono::milliseconds(secondMs.load(std::memory_order_relaxed)); }

void SetSweepSecond(std::chrono::milliseconds second) {
    // Zero or negative lengths become 1 ms.
    secondMs.store(second.count() > 0 ? second.count() : 1, std::memory_order_relaxed);
}

}  // namespace kelvara::recording
