#pragma once
// A real pseudo-terminal for tests: the test holds the master, the code under test opens the
// slave by its path as it would open a serial port.
#include <string>

namespace kelvara::test {

class Pty {
public:
    Pty();   // fails the current test when no pseudo-terminal can be made
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Writes all of text to the master (to be read on the slave side).
    void Send(const std::string& text);
    // Reads from the master what the slave side wrote, waiting up to timeoutMs for `count` bytes.
    std::string Receive(std::size_t count, int timeoutMs = 2000);
    // Unplugs: the slave side sees a hang-up.
    void CloseMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace kelvara::test
