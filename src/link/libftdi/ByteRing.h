#pragma once
// The received bytes of one open chip: the reader thread fills it, the driver's Read empties it.
// Fixed capacity, nothing dropped: when it is full the reader stops fetching from the chip until
// there is room again. Waits are bounded and wake on data, on room and on End.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kelvara {

class ByteRing {
public:
    explicit ByteRing(std::size_t capacity);

    // Copies as many of the bytes as fit and returns how many that was.
    std::size_t Push(const std::uint8_t* data, std::size_t size);
    // Moves up to size bytes out, oldest first, and returns how many.
    std::size_t Pop(std::uint8_t* out, std::size_t size);
    void Clear();

    std::size_t Size() const;
    std::size_t Room() const;

    // Blocks up to timeout until at least `wanted` bytes wait or the ring has ended; returns the
    // number of bytes waiting then.
    std::size_t WaitForBytes(std::size_t wanted, std::chrono::milliseconds timeout);
    // Blocks up to timeout until there is room or the ring has ended; returns the room then.
    std::size_t WaitForRoom(std::chrono::milliseconds timeout);

    // No more bytes will come (the chip is gone or being closed): wakes every waiter. Bytes
    // already in the ring can still be taken out.
    void End();
    bool Ended() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable bytesArrived_;
    std::condition_variable roomFreed_;
    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;   // next byte to take out
    std::size_t size_ = 0;
    bool ended_ = false;
};

}  // namespace kelvara
