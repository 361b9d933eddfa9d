#pragma once
// 32-bit handles for open devices. A handle is never handed out twice while the counter has not
// gone round all 2^32 values, so a closed or stale handle finds nothing instead of someone else's
// device, and the device a caller found stays alive until its call returns, whatever Close does
// on another thread.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "link/Backend.h"

namespace kelvara {

class HandleTable {
public:
    // 0 when every handle is taken.
    FtHandle Add(std::shared_ptr<SerialDevice> device);
    // nullptr for 0, all-ones, closed and never-issued handles.
    std::shared_ptr<SerialDevice> Find(FtHandle handle) const;
    // Takes the device out of the table; nullptr when it was not there.
    std::shared_ptr<SerialDevice> Remove(FtHandle handle);
    // Everything still open, emptying the table.
    std::unordered_map<FtHandle, std::shared_ptr<SerialDevice>> RemoveAll();

    // Where the next search for a free handle starts; for tests of the wrap-around.
    void SetNextForTest(FtHandle next);

private:
    mutable std::mutex mutex_;
    std::unordered_map<FtHandle, std::shared_ptr<SerialDevice>> devices_;
    FtHandle next_ = 1;
};

}  // namespace kelvara
