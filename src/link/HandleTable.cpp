/*
 * Issues and resolves handles for open devices under one mutex, searching upward from a rolling
 * counter for a value that is neither reserved nor in use.
 */
#include "link/HandleTable.h"

#include <cstdint>
#include <utility>

namespace kelvara {
namespace {

// 0 is the null handle and all-ones is what a device stores after closing: neither is issued.
bool Issuable(FtHandle handle) {
    return handle != 0 && handle != UINT32_MAX;
}

}  // namespace

FtHandle HandleTable::Add(std::shared_ptr<SerialDevice> device) {
    if (!device)
        return 0;
    std::lock_guard lock(mutex_);
    // Only 2^32 - 2 handles can be issued, so with that many entries the search below could never
    // end.
    if (devices_.size() >= UINT32_MAX - 1)
        return 0;
    // The counter wraps past all-ones to 0 and both values are skipped; for example, next_ at
    // all-ones yields 1 when 1 is free.
    while (!Issuable(next_) || devices_.contains(next_))
        ++next_;
    const FtHandle handle = next_++;
    devices_.emplace(handle, std::move(device));
    return handle;
}

std::shared_ptr<SerialDevice> HandleTable::Find(FtHandle handle) const {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
}

std::shared_ptr<SerialDevice> HandleTable::Remove(FtHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    if (it == devices_.end())
        return nullptr;
    auto device = std::move(it->second);
    devices_.erase(it);
    return device;
}

std::unordered_map<FtHandle, std::shared_ptr<SerialDevice>> HandleTable::RemoveAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(devices_, {});
}

void HandleTable::SetNextForTest(FtHandle next) {
    std::lock_guard lock(mutex_);
    next_ = next;
}

}  // namespace kelvara
