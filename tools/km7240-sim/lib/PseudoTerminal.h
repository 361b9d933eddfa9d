#pragma once
// The board's end of a pseudo-terminal. Only the master side is held: the slave is left for the
// console to open, so that closing the master is seen there as a hang-up (a pulled cable).
// Raw mode is set through the master, which on Linux configures the slave's line discipline.
#include <string>
#include <utility>

namespace km7240sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    PseudoTerminal(PseudoTerminal&& other) noexcept { Swap(other); }
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept {
        Close();
        Swap(other);
        return *this;
    }
    void Swap(PseudoTerminal& other) noexcept {
        std::swap(master_, other.master_);
        std::swap(slavePath_, other.slavePath_);
    }

    // Creates a new pair; the master is non-blocking and close-on-exec. False with a reason.
    bool Open(std::string* error);
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace km7240sim
