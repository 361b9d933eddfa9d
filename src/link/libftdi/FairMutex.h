#pragma once
// A mutex that hands itself over in arrival order. The reader thread takes the chip's lock again
// right after it lets go of it; with a plain mutex it would usually win, and a Write or a
// SetBaudRate from another thread could wait for a long run of reads. Here each waiter gets a
// ticket and is served in turn.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kelvara {

class FairMutex {
public:
    void lock() {
        std::unique_lock guard(mutex_);
        std::uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    void unlock() {
        {
            std::lock_guard guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace kelvara
