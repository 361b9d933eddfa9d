/*
 * A lock-free, single-holder lock: taking it succeeds when it is free or already held by the
 * caller, and only the current holder can release it.
 */
#include "remote/ControlLock.h"

namespace kelvara::remote {

bool ControlLock::TryTake(Holder who) {
    Holder expected = kFree;
    return holder_.compare_exchange_strong(expected, who) || expected == who;
}

void ControlLock::Release(Holder who) {
    Holder expected = who;
    holder_.compare_exchange_strong(expected, kFree);
}

}  // namespace kelvara::remote
