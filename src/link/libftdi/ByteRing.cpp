/*
 * A fixed-size circular byte buffer guarded by one mutex. Push and Pop copy in at most two pieces
 * around the wrap point. After releasing the lock, each wakes the waiters of the opposite kind.
 * End sets a flag that releases every wait but keeps the stored bytes.
 */
#include "link/libftdi/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace kelvara {

// The capacity is raised to at least 1, so the modulo in Push and Pop never divides by zero.
ByteRing::ByteRing(std::size_t capacity) : buffer_(std::max<std::size_t>(capacity, 1)) {}

std::size_t ByteRing::Push(const std::uint8_t* data, std::size_t size) {
    std::size_t copied = 0;
    {
        std::lock_guard lock(mutex_);
        std::size_t capacity = buffer_.size();
        copied = std::min(size, capacity - size_);
        // Example: capacity 8, head_ 6, size_ 1 gives tail 7; pushing 3 bytes copies first = 1
        // byte at index 7 and the other 2 at index 0.
        std::size_t tail = (head_ + size_) % capacity;
        std::size_t first = std::min(copied, capacity - tail);
        std::memcpy(buffer_.data() + tail, data, first);
        std::memcpy(buffer_.data(), data + first, copied - first);
        size_ += copied;
    }
    // Waiters are notified after the lock is released, so a woken thread does not block again at
    // once on the mutex.
    if (copied > 0) bytesArrived_.notify_all();
    return copied;
}

std::size_t ByteRing::Pop(std::uint8_t* out, std::size_t size) {
    std::size_t taken = 0;
    {
        std::lock_guard lock(mutex_);
        std::size_t capacity = buffer_.size();
        taken = std::min(size, size_);
        std::size_t first = std::min(taken, capacity - head_);
        std::memcpy(out, buffer_.data() + head_, first);
        std::memcpy(out + first, buffer_.data(), taken - first);
        head_ = (head_ + taken) % capacity;
        size_ -= taken;
    }
    if (taken > 0) roomFreed_.notify_all();
    return taken;
}

void ByteRing::Clear() {
    {
        std::lock_guard lock(mutex_);
        head_ = 0;
        size_ = 0;
    }
    // Waiters for room are woken even when the ring was already empty.
    roomFreed_.notify_all();
}

std::size_t ByteRing::Size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

std::size_t ByteRing::Room() const {
    std::lock_guard lock(mutex_);
    return buffer_.size() - size_;
}

std::size_t ByteRing::WaitForBytes(std::size_t wanted, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // A request for 0 bytes counts as 1. A request above capacity counts as capacity, so a full
    // ring satisfies it before the time-out.
    wanted = std::clamp<std::size_t>(wanted, 1, buffer_.size());
    bytesArrived_.wait_for(lock, timeout, [&] { return ended_ || size_ >= wanted; });
    return size_;
}

std::size_t ByteRing::WaitForRoom(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    roomFreed_.wait_for(lock, timeout, [&] { return ended_ || size_ < buffer_.size(); });
    return buffer_.size() - size_;
}

void ByteRing::End() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    bytesArrived_.notify_all();
    roomFreed_.notify_all();
}

bool ByteRing::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace kelvara
