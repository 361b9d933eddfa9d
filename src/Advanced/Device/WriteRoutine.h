#pragma once
// The command side of the board's protocol: SendCommand (TTesselDevice, in WriteRoutine.cpp) and
// the Write routine, whose typing step (each character after the echo of the one before) lives
// beside it in WriteRoutine.cpp.
//
// A command goes out as CR (the board answers with its ">" prompt), then each character of
// LastCmd, each only after the board has echoed the previous one (500 ms per echo), then CR.
//
// A CR executes whatever the board's entry holds, and a character typed goes into it for good.
// So once an echo is missed (or a character may not have left) nothing more is typed into that
// entry, not even a CR: the routine waits until the board closes the entry itself ("<ERROR-02",
// its entry time-out), the link is lost, or TesselModel::EntryCloseWaitMs passes. Only then, and
// only while a SendCommand still waits for it, is the command typed again, in a fresh entry.
#include "Advanced/Device/CustomDevice_Varn.h"

class TTesselDevice;

namespace kelvara {

// The Write routine: runs until its stop signal is set (returns 0); returns 1 at once when the
// device is not a TTesselDevice. Blocks on its signals while there is nothing to send.
int TesselWriteRoutine(TCustomDevice_Varn* device);

}  // namespace kelvara
