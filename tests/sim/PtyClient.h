#pragma once
// The console's side of the simulator's pseudo-terminal, reduced to what a test needs: raw bytes
// with time-outs, and the prompt-and-echo handshake done strictly (after the prompt, the very
// next byte must be the echo of the character just written).
#include <string>
#include <string_view>

class PtyClient {
public:
    explicit PtyClient(const std::string& path);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    void Write(std::string_view bytes);

    // Next received byte: 0..255, kTimeout, or kHangup (the board's end was closed).
    static constexpr int kTimeout = -1;
    static constexpr int kHangup = -2;
    int ReadByte(int timeoutMs);

    // Collects bytes into the receive buffer until it contains `needle`; true when it does.
    bool ReadUntil(std::string_view needle, int timeoutMs);
    // Collects bytes until the buffer holds `needle` at least `count` times.
    bool ReadUntilCount(std::string_view needle, int count, int timeoutMs);
    // Collects whatever arrives for `ms` (for checks that something does NOT arrive).
    void Collect(int ms);
    // Received and not yet taken.
    const std::string& Received() const { return received_; }
    std::string Take();

    // True when the board's end hangs up within timeoutMs.
    bool WaitForHangup(int timeoutMs);

    // CR, wait for ">" (anything before it is kept in Received()), then each character followed
    // by its echo as the very next byte, then the closing CR and its echo. Empty result on
    // success, else what went wrong.
    std::string Handshake(std::string_view command, int timeoutMs = 2000);

    // Handshake, then the answer line ("<..." up to CR LF), or an empty string when none came
    // within timeoutMs.
    std::string Command(std::string_view command, int timeoutMs = 2000);

private:
    int fd_ = -1;
    std::string received_;
    bool hungUp_ = false;
};
