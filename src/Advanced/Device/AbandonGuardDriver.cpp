/*
 * Each forwarded driver call ends with LeaveIfAbandoned, run once the call returns.
 */
#include "Advanced/Device/AbandonGuardDriver.h"

#include "Advanced/Device/DeviceThread.h"

namespace kelvara {

void AbandonGuardDriver::AfterCall() { LeaveIfAbandoned(); }

}  // namespace kelvara
