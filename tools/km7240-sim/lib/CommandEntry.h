#pragma once
// The board's command line editor, byte by byte: a CR while idle opens an entry (the board
// answers with its prompt), every following character is taken into the buffer (and echoed), the
// next CR closes the entry and hands its text over for execution. A character that does not fit
// the buffer ends the entry with an overflow; what follows up to the next CR is discarded.
// A printable character that arrives while no entry is open starts one without a prompt: the
// line editor takes what it is given. So a console that lost a CR (a purge, a pulled cable) and
// types without a prompt still gets real echoes and falls back into step at its next CR, instead
// of opening and closing entries out of phase for ever. Other bytes outside an entry, and LF
// inside one, are ignored.
#include <cstddef>
#include <string>

namespace km7240sim {

class CommandEntry {
public:
    static constexpr std::size_t kCapacity = 31;

    enum class Event {
        Ignored,   // nothing to answer
        Opened,    // send the prompt
        Taken,     // the character joined the buffer: echo it
        Executed,  // the entry closed: Text() is the command
        Overflow,  // the buffer is full: report the overflow
    };

    Event Feed(char byte);

    // Gives up the entry (entry time-out, reconnection).
    void Abandon();

    bool Open() const { return state_ != State::Idle; }
    // The executed command's text after Event::Executed; the text so far otherwise.
    const std::string& Text() const { return text_; }

private:
    enum class State { Idle, Entering, Discarding };
    State state_ = State::Idle;
    std::string text_;
};

}  // namespace km7240sim
