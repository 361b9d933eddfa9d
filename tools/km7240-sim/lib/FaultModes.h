#pragma once
// Ways the board can misbehave, switched on by tests (and the program's options) to see how the
// console copes. All off by default.
#include <string>

namespace km7240sim {

struct FaultModes {
    bool noEcho = false;     // characters of a command are taken but not echoed
    bool noPrompt = false;   // the opening CR gets no ">"
    int echoDelayMs = 0;     // each echo waits this long (the console gives up after 500 ms)
    int errorCode = 0;       // not 0: every command is answered "<ERROR-HH" instead of being run
    int garbageBytes = 0;    // this many random bytes (0x80..0xFF) before every telemetry line
    int overlongFrame = 0;   // a frame of this many characters that never ends, before every line
    bool noTelemetry = false;  // no telemetry lines, the link up and commands still answered
};

// "no-echo slow-echo=600 ..." for the status report; "none" when all are off.
std::string DescribeFaults(const FaultModes& faults);

}  // namespace km7240sim
