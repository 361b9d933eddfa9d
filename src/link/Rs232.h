#pragma once
// Rs232: opens, configures, purges and closes a native serial port (a tty) on termios. It reads
// and writes no data itself. OpenPort saves the port's settings and ClosePort puts exactly those
// back, per port, so several ports may be open at once.
#include <cstdint>
#include <optional>
#include <string>

namespace Rs232 {

using PortHandle = int;                        // the file descriptor
constexpr PortHandle kInvalidPortHandle = -1;  // all bits one as a 32-bit word

// Line settings a caller may give OpenPort instead of the defaults.
struct LineSettings {
    std::uint32_t baudRate = 19200;    // bit/s; rates without a termios constant are set exactly
    std::uint8_t byteSize = 8;         // 5..8
    std::uint8_t parity = 0;           // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0;         // 0 one, 2 two (1, one and a half, counts as two)
    bool rtsCtsFlow = false;           // hardware handshake (CRTSCTS)
    bool xonXoffOut = false;           // IXON: the port obeys XON/XOFF from the peer
    bool xonXoffIn = false;            // IXOFF: the port sends XON/XOFF
    std::uint8_t xonChar = 0x11;
    std::uint8_t xoffChar = 0x13;
    bool dtrOn = false;
    bool rtsOn = true;
};

// How a read on the open port behaves (VMIN/VTIME): a read returns at once with what has arrived,
// waits up to readFirstByteMs for the first byte when nothing has, and returns after at least
// readMinBytes bytes when that is not 0. The write time-out is for callers that write with poll;
// termios itself has none.
struct PortTimeouts {
    std::uint32_t readFirstByteMs = 1000;  // rounded up to tenths of a second, at most 25.5 s
    std::uint8_t readMinBytes = 0;
    std::uint32_t writeTotalMs = 1000;
};

// The device path of a port name: "/dev/" + name, or the name itself when it is already a path.
std::string NativePortPath(const std::string& name);

// True when the port can be opened for reading and writing by us alone right now (a port that
// another program holds open, with TIOCEXCL or an flock, counts as absent).
bool PortExists(const std::string& path);

// Opens the port exclusively (TIOCEXCL and flock), saves its settings, applies `settings` or the
// defaults (the rate given, 8 data bits, no parity, one stop bit, raw, DTR off, RTS on, flow
// control as the port had it) and `timeouts` or the defaults, and purges it.
// kInvalidPortHandle on failure; a port opened in between is closed again.
PortHandle OpenPort(const std::string& path, std::uint32_t baudRate,
                    const std::optional<LineSettings>& settings = std::nullopt,
                    const std::optional<PortTimeouts>& timeouts = std::nullopt);

// Puts back the settings saved by OpenPort, then closes. False, with the port left open, when the
// settings cannot be put back exactly or the close fails.
bool ClosePort(PortHandle handle);

// Discards both directions' queued bytes.
bool PurgePort(PortHandle handle);

}  // namespace Rs232
