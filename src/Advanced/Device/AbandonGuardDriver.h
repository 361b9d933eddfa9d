#pragma once
// The driver as the device's threads see it: every call goes to the real driver, and when it
// returns on a thread its owner has abandoned (DeviceThread), the thread ends there instead of
// returning into a device that may no longer exist.
#include <memory>

#include "link/ForwardingDriver.h"

namespace kelvara {

class AbandonGuardDriver final : public ForwardingDriver {
public:
    using ForwardingDriver::ForwardingDriver;

private:
    void AfterCall() override;
};

}  // namespace kelvara
