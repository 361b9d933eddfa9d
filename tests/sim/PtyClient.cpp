/*
 * The test's end of the simulator's pty: the slave is opened raw and non-blocking, and every read
 * goes through ReadByte, which waits with poll for the time left to a deadline and turns
 * end-of-file or EIO into a hang-up that lasts. ReadUntil, ReadUntilCount and Collect append to
 * received_, and Take empties it. Handshake and Command build the prompt-and-echo exchange on top
 * of these calls, and Command puts a line that is not an answer back into the buffer.
 */
#include "PtyClient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Clamps at zero, so a passed deadline makes poll return at once and lets ReadByte report
// kTimeout.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Used for failure text: 'A' for printable ASCII, and "byte 13" for a CR.
std::string Printable(int byte) {
    if (byte >= 32 && byte < 127) return std::string("'") + static_cast<char>(byte) + "'";
    return "byte " + std::to_string(byte);
}

}  // namespace

// Raw mode stops the line discipline from translating CR or echoing. O_NOCTTY keeps the pty from
// becoming the controlling terminal. O_NONBLOCK makes reads return EAGAIN, so all waiting happens
// in poll. If open fails, fd_ stays negative and IsOpen reports false.
PtyClient::PtyClient(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    if (tcgetattr(fd_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
}

PtyClient::~PtyClient() { Close(); }

// Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
void PtyClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Loops over partial writes: on EAGAIN it waits up to 100 ms for room, and on EINTR it retries.
// Any other failure, or a zero return, drops the rest of the bytes without reporting.
void PtyClient::Write(std::string_view bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd_, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// A zero timeout still makes one read attempt. The loop reads first and polls only when nothing
// was there, so a poll error just leads to another read and a deadline check.
int PtyClient::ReadByte(int timeoutMs) {
    if (fd_ < 0 || hungUp_) return kHangup;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        unsigned char byte;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return byte;
        // A pty slave reads EIO once the master side is closed; hungUp_ makes every later call
        // return kHangup without reading, so a new PtyClient is needed.
        if (n == 0 || (n < 0 && errno == EIO)) {
            hungUp_ = true;
            return kHangup;
        }
        const int left = RemainingMs(deadline);
        if (left == 0) return kTimeout;
        pollfd in{fd_, POLLIN, 0};
        ::poll(&in, 1, left);
    }
}

// The search covers the whole untaken buffer, so a needle already received earlier returns true
// without reading; on failure the bytes read stay in received_.
bool PtyClient::ReadUntil(std::string_view needle, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.find(needle) == std::string::npos) {
        const int byte = ReadByte(RemainingMs(deadline));
        if (byte < 0) return false;
        received_ += static_cast<char>(byte);
    }
    return true;
}

// Counts non-overlapping matches from the start of the buffer after each new byte; for example, "
// };" with count 2 waits for the ends of two telemetry lines.
bool PtyClient::ReadUntilCount(std::string_view needle, int count, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto occurrences = [&] {
        int found = 0;
        for (std::size_t pos = received_.find(needle); pos != std::string::npos;
             pos = received_.find(needle, pos + needle.size()))
            ++found;
        return found;
    };
    while (occurrences() < count) {
        const int byte = ReadByte(RemainingMs(deadline));
        if (byte < 0) return false;
        received_ += static_cast<char>(byte);
    }
    return true;
}

// Runs until the deadline unless the line hangs up; a timeout is the normal way out.
void PtyClient::Collect(int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int byte = ReadByte(RemainingMs(deadline));
        if (byte < 0) return;
        received_ += static_cast<char>(byte);
    }
}

// The swap returns everything collected and leaves the buffer empty.
std::string PtyClient::Take() {
    std::string taken;
    taken.swap(received_);
    return taken;
}

// Bytes that arrive while waiting are thrown away, not added to received_.
bool PtyClient::WaitForHangup(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int byte = ReadByte(RemainingMs(deadline));
        if (byte == kHangup) return true;
        if (byte == kTimeout) return false;
    }
}

// The prompt and everything before it are taken and dropped. Each character is then written alone,
// and the next byte must be its echo; the first mismatch ends the exchange, for example "awaiting
// the echo of '6', got nothing". Comparing as unsigned char lets bytes of 0x80 and above match.
std::string PtyClient::Handshake(std::string_view command, int timeoutMs) {
    Write("\r");
    if (!ReadUntil(">", timeoutMs)) return "no prompt";
    Take();  // telemetry sent before the prompt is no concern of the handshake
    for (char c : command) {
        Write(std::string_view(&c, 1));
        const int byte = ReadByte(timeoutMs);
        if (byte != static_cast<unsigned char>(c)) {
            return "awaiting the echo of " + Printable(static_cast<unsigned char>(c)) + ", got " +
                   (byte == kTimeout ? std::string("nothing") : byte == kHangup ? "a hang-up" : Printable(byte));
        }
    }
    // Only the echoed CR is read; anything after it, such as an LF, is left for Command.
    Write("\r");
    const int byte = ReadByte(timeoutMs);
    if (byte != '\r')
        return "awaiting the echo of the closing CR, got " +
               (byte == kTimeout ? std::string("nothing") : byte == kHangup ? "a hang-up" : Printable(byte));
    return {};
}

// After the handshake the buffer is empty, so ReadUntil stops exactly at the first CR LF, and that
// is the line's last two bytes. For example, "<16 0\r\n" becomes "<16 0". A time-out returns empty
// and keeps the partial bytes.
std::string PtyClient::Command(std::string_view command, int timeoutMs) {
    const std::string failure = Handshake(command, timeoutMs);
    if (!failure.empty()) return "handshake failed: " + failure;
    if (!ReadUntil("\r\n", timeoutMs)) return {};
    // The answer follows the closing CR at once, before any telemetry line.
    std::string line = Take();
    if (line.empty() || line.front() != '<') {
        // Take emptied the buffer, so this puts the line back for the caller to read.
        received_ = line;  // telemetry: the command has no answer
        return {};
    }
    return line.substr(0, line.size() - 2);
}
