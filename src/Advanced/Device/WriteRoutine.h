#pragma once
// The command side of the board's protocol: SendCommand (TTesselDevice, in WriteRoutine.cpp), the
// Write routine and its SendWithEcho step.
//
// A command goes out as CR (the board answers with its ">" prompt), then each character of
// LastCmd, each only after the board has echoed the previous one (500 ms per echo), then CR.
#include "Advanced/Device/CustomDevice_Varn.h"

class TTesselDevice;

namespace kelvara {

// The Write routine: runs until its stop signal is set (returns 0); returns 1 at once when the
// device is not a TTesselDevice. Blocks on its signals while there is nothing to send.
int TesselWriteRoutine(TCustomDevice_Varn* device);

// One run over LastCmd: true when every character was written and echoed, which also raises
// CommandDone. On an echo time-out it logs "нет подтверждения эхо LastCmd" with the command.
bool SendWithEcho(TTesselDevice& device);

}  // namespace kelvara
