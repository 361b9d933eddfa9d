#pragma once
// One controller of the bench at a time among the remote clients and the window; everyone may read.
// A client takes the lock implicitly with its first setting while it is free; the window's
// operator takes it whenever they act, from whoever holds it. Any thread.
#include <atomic>
#include <cstdint>

namespace kelvara::remote {

class ControlLock {
public:
    using Holder = std::uint64_t;
    static constexpr Holder kFree = 0;
    static constexpr Holder kWindow = 1;  // remote clients get ids from NewClientId()

    Holder NewClientId() { return nextId_.fetch_add(1); }

    // True when `who` holds the lock afterwards (it was free or already theirs).
    bool TryTake(Holder who);
    // Takes the lock from whoever holds it (the operator acting in the window).
    void TakeForWindow() { holder_.store(kWindow); }
    // Releases the lock when `who` holds it; nothing otherwise.
    void Release(Holder who);
    Holder Current() const { return holder_.load(); }
    bool HeldBy(Holder who) const { return holder_.load() == who; }

private:
    std::atomic<Holder> holder_{kFree};
    std::atomic<Holder> nextId_{kWindow + 1};
};

}  // namespace kelvara::remote
