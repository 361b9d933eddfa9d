#pragma once
// The kernel's own terminal attributes (struct termios2 with TCGETS2/TCSETS2), used instead of
// the C library's termios because they carry any bit rate exactly (BOTHER) and come back from the
// kernel unchanged, so settings saved from a port can be put back as they were.
// Include this, never <termios.h>, in a file that uses it: the two define the same names.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace kelvara::tty {

using Attributes = struct termios2;

bool GetAttributes(int fd, Attributes* attributes);
bool SetAttributes(int fd, const Attributes& attributes);

// Raw bytes in and out: no line editing, echo, signals, CR/LF translation or stripping. Flow
// control (IXON/IXOFF/CRTSCTS) and the framing bits are left as they are.
void MakeRaw(Attributes* attributes);

// The standard rate constant when there is one, BOTHER with the exact rate otherwise. False for 0.
bool SetRate(Attributes* attributes, std::uint32_t rate);

// Read behaviour: VMIN bytes, VTIME tenths of a second.
void SetReadTiming(Attributes* attributes, std::uint8_t minBytes, std::uint8_t tenths);

// tcflush by hand: queue is TCIFLUSH, TCOFLUSH or TCIOFLUSH.
bool Flush(int fd, int queue);

// Modem line calls on a pseudo-terminal fail with ENOTTY or EINVAL: it has no lines.
bool NoModemLines(int error);

}  // namespace kelvara::tty
