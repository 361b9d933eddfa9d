#pragma once
#include "Advanced/Device/CustomDevice_Varn.h"

namespace kelvara {

// The Read routine of TTesselDevice: the only reader of the link. Waits in the driver for
// received bytes (never spinning), reads them in chunks of at most 1024 bytes and hands each
// chunk to a ChunkReceiver; on a busy link it lets the bytes gather between passes (ReadPacing),
// and the lines of one pass wake the window once. Returns 0 when its stop signal is set, or at once when the device is
// not a TTesselDevice.
int TesselReadRoutine(TCustomDevice_Varn* device);

}  // namespace kelvara
