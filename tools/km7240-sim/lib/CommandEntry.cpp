/*
 * A byte-by-byte state machine with three states: idle, entering and discarding. Each Feed returns
 * the Event the caller must act on (prompt, echo, execute or overflow). After Event::Executed the
 * buffer keeps the command until the next Feed.
 */
#include "CommandEntry.h"

namespace km7240sim {

CommandEntry::Event CommandEntry::Feed(char byte) {
    constexpr char kCR = '\r';
    switch (state_) {
        case State::Idle:
            // The text is cleared only when the next byte arrives while idle. This is what keeps
            // Text() valid after Event::Executed.
            text_.clear();
            if (byte == kCR) {
                state_ = State::Entering;
                return Event::Opened;
            }
            // Control bytes and bytes above 0x7E cannot start an entry without a prompt.
            if (byte < 0x20 || byte > 0x7E) return Event::Ignored;
            text_ += byte;
            state_ = State::Entering;
            return Event::Taken;
        case State::Entering:
            if (byte == kCR) {
                state_ = State::Idle;
                return Event::Executed;
            }
            if (byte == '\n') return Event::Ignored;
            // The buffer holds kCapacity characters. With 31 characters already taken, the next
            // character overflows instead of being added.
            if (text_.size() >= kCapacity) {
                state_ = State::Discarding;
                return Event::Overflow;
            }
            text_ += byte;
            return Event::Taken;
        case State::Discarding:
            if (byte == kCR) {
                state_ = State::Idle;
                text_.clear();
            }
            return Event::Ignored;
    }
    return Event::Ignored;
}

void CommandEntry::Abandon() {
    state_ = State::Idle;
    text_.clear();
}

}  // namespace km7240sim
